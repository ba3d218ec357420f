#pragma once
// The settings command of the main window ("Nastavitve"): load the chosen data set's
// TOVO.INI, show the settings dialog, and on "V redu" take over and save its values.

#include "platform/Status.h"
#include "tovo/core/TransferSettings.h"

#include <QString>

#include <functional>

class QWidget;

namespace tovo {

class MessageBoxes;
class SettingsDialog;

// Shows the dialog and returns its result (QDialog::Accepted for "V redu"). The default
// runs it modally; tests confirm or cancel without a modal loop.
using SettingsDialogRunner = std::function<int(SettingsDialog& dialog)>;

struct SettingsCommandResult
{
    bool confirmed = false; // the dialog was closed with "V redu"
    // The save's outcome; "Unable to write to <path>" on failure. Also the load's failure
    // (a file too large to be read), for which no dialog is shown.
    platform::Status saved;
};

// 1. Loads `root` + `dataSet` + TOVO.INI into `settings` when the file exists (absent
//    keys keep their values); without a file the record stays as it is.
// 2. Shows the settings dialog over `owner` with the caption "Nastavitve za uporabnika " +
//    `dataSet`.
// 3. On "V redu": copies the dialog into `settings`, its output folder into
//    `outputFolder`, and saves `settings` to the file (creating it, not its folder). A
//    failed save leaves the record and the output folder with the confirmed values.
// `installOverdueDays` is the installation's warning period (OverdueDays), which the dialog
// shows for a file without OpozoriloDni. Without a file the dialog says that the data set
// has no settings yet. `boxes` asks the questions of "V redu" (real boxes when null).
// Any other way of closing changes neither `outputFolder` nor the file.
SettingsCommandResult runSettingsCommand(QWidget* owner, const QString& root,
                                         const QString& dataSet, TransferSettings& settings,
                                         QString& outputFolder,
                                         const SettingsDialogRunner& runner = {},
                                         int installOverdueDays = 0, MessageBoxes* boxes = nullptr);

} // namespace tovo
