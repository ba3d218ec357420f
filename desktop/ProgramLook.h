#pragma once
// What both programs set up before their first window opens.

#include <QIcon>
#include <QString>

class QApplication;

namespace desktop {

// The application icon drawn for a program: "tovo" or "vrnmail". Null for other names.
QIcon programIcon(const QString& name);

// Stand-in fonts for the forms' design fonts, Qt's Slovenian texts and the program's
// icon on every window, for the program whose files lie in `programFolder`.
void prepareWindows(QApplication& app, const QString& programFolder, const QString& iconName);

} // namespace desktop
