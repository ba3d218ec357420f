#pragma once
// The programs' messages and their general error report: the text and an OK button, with no
// icon; the clerk reads the text, and an icon would only repeat what it says.

#include <QString>

class QWidget;

namespace desktop {

void showPlainMessage(QWidget* parent, const QString& caption, const QString& text);

} // namespace desktop
