/*
 * Runs the settings command on the session's root and data set, and carries the result back to the
 * window.
 */
#include "tovo/shell/tovo1.h"

#include "tovo/shell/SettingsCommand.h"

// The settings command of the chosen data set.
void TForm1::Button2Click()
{
    runSettingsCommand();
}

bool TForm1::runSettingsCommand()
{
    QString folder = outputFolder();
    const tovo::SettingsCommandResult result =
        tovo::runSettingsCommand(this, m_session.root, m_session.dataSet, m_settings, folder);
    // Comes before the check of the save: a confirmed folder reaches the window even when writing
    // the settings fails.
    if (result.confirmed) {
        setOutputFolder(folder);
    }
    if (!result.saved.ok()) {
        showError(QString::fromStdString(result.saved.message()));
        return false;
    }
    return true;
}
