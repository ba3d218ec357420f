#pragma once
// The program update check that opens start-up: ask the maker's update server whether a
// newer version exists and, when the operator agrees, hand over to the upgrade. A program
// whose folder can be written replaces its own files (the information file tovo.inf); one
// whose folder cannot be written (an MSI installation under "Program Files") downloads the
// version's MSI package into its data folder and hands it to the Windows Installer (the
// information file tovo-msi.inf), and is offered nothing when the maker published none.

#include "tovo/app/ProgramUpdate.h"
#include "tovo/gui/MessageBoxes.h"
#include "tovo/net/NetTypes.h"
#include "tovo/update/UpdateInfo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tovo {

class UpgradeDialog;

class UpdateCheck
{
public:
    // `programFolder` ends with a separator; "upgrade.txt" and install.ini (UpdateInfoUrl,
    // UpdatePublicKey) lie in it.
    explicit UpdateCheck(QString programFolder);
    virtual ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // With justCheck true: true exactly when a validly signed update information file
    // announces a version above the program's own with at least one file (for a program
    // folder that cannot be written: the information of the MSI package, naming one
    // package); false in every other case
    // (no server, no file, a bad signature, garbage), silently. The window keeps processing
    // its events while the check waits. With justCheck false: starts the upgrade in its own
    // progress dialog and returns at once (true when it started).
    virtual bool checkForUpdate(bool justCheck);

    // The first step of start-up: an interrupted replacement of the program's files is
    // completed or undone (with a message saying which); then, when an update exists and
    // the operator answers Yes, "upgrade.txt" beside the program is removed and the upgrade
    // is started. Start-up goes on in every case.
    void runStartupStep(MessageBoxes& boxes);

    // What the window and the tests may change; each has a sound default.
    void setMessageBoxes(MessageBoxes& boxes); // the upgrade's questions and messages
    void setOwnVersion(QString version);       // the build's version, as CMake gives it
    void setProgramFile(QString name);         // the running program's file name
    void setPump(std::function<void()> pump);  // processes the application's events
    void setBusy(std::function<bool()> busy);  // the upgrade installs only when false
    void setQuit(std::function<void()> quit);  // ends this instance after the restart
    // Where an MSI package is downloaded (into its "tovo-nadgradnja") when the program
    // folder cannot be written; by default the user's own temporary folder. Not the
    // machine's data folder: every user may change files there, and a package swapped
    // between its check and the installer's start would be installed with an
    // administrator's consent.
    void setPackageFolder(QString folder);
    // The program that installs the package (msiexec) and options it gets before "/i".
    void setInstaller(QString program, QStringList options = {});

    // True when the program folder cannot take new files, so that an update comes as an MSI
    // package; decided at the first check and kept, unless set before it (a check under
    // Wine, where the installer runs as the same user as the program and a folder closed to
    // the program would be closed to the installer too).
    bool installedReadOnly() const;
    void setInstalledReadOnly(bool readOnly);
    NetworkLimits* checkLimits() { return &m_update.checkLimits; }

    // The update that the last check found, and the upgrade's dialog once started.
    const std::optional<UpdateInfo>& announced() const { return m_announced; }
    UpgradeDialog* upgradeDialog() const { return m_dialog.get(); }

private:
    ProgramUpdate m_update; // the server, the installation's kind and the upgrade
    QString m_programFile;
    QString m_packageFolder;
    QString m_installer;
    QStringList m_installerOptions;
    std::function<void()> m_pump;
    std::function<bool()> m_busy;
    std::function<void()> m_quit;
    MessageBoxes m_ownBoxes;
    MessageBoxes* m_boxes = nullptr; // those of the start-up step
    std::optional<UpdateInfo> m_announced;
    std::unique_ptr<UpgradeDialog> m_dialog;
};

// The question of the update step, exactly as the operator sees it.
inline const QString kUpgradeQuestion =
    QStringLiteral("Obstaja novejša verzija programa. \r\nAli naj nadgradim program?");
inline const QString kUpgradeCaption = QStringLiteral("Nadgradnja programa");

} // namespace tovo
