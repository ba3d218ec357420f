#pragma once
// Qt's own texts in Slovenian: the buttons of message boxes, the folder dialog and the
// context menus of the edit fields.

#include <QString>

class QCoreApplication;

namespace desktop {

// Installs Qt's Slovenian catalogue "qt_sl" (from a "translations" folder beside the
// program, else from Qt's installation) and, over it, the texts that catalogue lacks.
// Returns false when no catalogue was found; the standard buttons are Slovenian even then.
bool useSlovenianQtTexts(QCoreApplication& app, const QString& programFolder);

} // namespace desktop
