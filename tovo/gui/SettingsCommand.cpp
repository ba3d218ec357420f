/*
 * Runs one round of editing a data set's settings: load the file, show the dialog, then take over
 * and save the values if it was accepted.
 */
#include "tovo/gui/SettingsCommand.h"

#include "platform/Paths.h"
#include "tovo/gui/SettingsDialog.h"

namespace tovo {

SettingsCommandResult runSettingsCommand(QWidget* owner, const QString& root,
                                         const QString& dataSet, TransferSettings& settings,
                                         QString& outputFolder, const SettingsDialogRunner& runner,
                                         int installOverdueDays)
{
    const QString path = transferSettingsPath(root, dataSet);
    // The load writes into the caller's record before the dialog opens, so the loaded values stay
    // there even after a cancel.
    if (platform::fileExists(path.toStdString())) {
        loadForSettingsCommand(settings, path);
    }

    // The dialog fills itself from the record in its constructor, so loading has to come first.
    SettingsDialog dialog(settings, owner);
    dialog.setInstallOverdueDays(installOverdueDays);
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
