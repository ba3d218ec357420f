#include "tovo/gui/SettingsCommand.h"

#include "platform/Paths.h"
#include "tovo/gui/SettingsDialog.h"

namespace tovo {

SettingsCommandResult runSettingsCommand(QWidget* owner, const QString& root,
                                         const QString& dataSet, TransferSettings& settings,
                                         QString& outputFolder, const SettingsDialogRunner& runner,
                                         int installOverdueDays, MessageBoxes* boxes)
{
    const QString path = transferSettingsPath(root, dataSet);
    const bool hasFile = platform::fileExists(path.toStdString());
    if (hasFile) {
        // A file that cannot be read (too large) is not shown as empty settings to be saved
        // over it: the command ends with its message.
        if (platform::Status loaded = loadForSettingsCommand(settings, path); !loaded) {
            SettingsCommandResult outcome;
            outcome.saved = std::move(loaded);
            return outcome;
        }
    }

    // A new data set that would copy from a start date it does not have starts from the date a
    // load gives a file without one; the record itself changes only with "V redu".
    TransferSettings shown = settings;
    if (!hasFile && copiesFromStartDate(shown) && shown.startDate.isNull())
        shown.startDate = defaultStartDate();
    SettingsDialog dialog(shown, owner);
    dialog.setInstallOverdueDays(installOverdueDays);
    if (boxes)
        dialog.setMessageBoxes(*boxes);
    if (!hasFile)
        dialog.showNewDataSetNote();
    dialog.setWindowTitle(QStringLiteral("Nastavitve za uporabnika ") + dataSet);
    const int result = runner ? runner(dialog) : dialog.exec();

    SettingsCommandResult outcome;
    if (result != QDialog::Accepted) {
        return outcome;
    }
    outcome.confirmed = true;
    dialog.readInto(settings);
    outputFolder = dialog.outputFolder();
    outcome.saved = saveTransferSettings(settings, path);
    return outcome;
}

} // namespace tovo
