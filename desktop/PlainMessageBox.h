#pragma once
// The programs' messages and their general error report: the text and an OK button, with no
// icon, as the message boxes of the original show them.

#include <QString>

class QWidget;

namespace desktop {

void showPlainMessage(QWidget* parent, const QString& caption, const QString& text);

} // namespace desktop
