#include "tovo/gui/UpdateCheck.h"

#include "platform/Paths.h"
#include "tovo/app/Startup.h"
#include "tovo/gui/MessageBoxes.h"
#include "tovo/gui/UpgradeDialog.h"
#include "tovo/update/MsiUpgrade.h"
#include "tovo/update/ProgramUpgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace tovo {

UpdateCheck::UpdateCheck(QString programFolder)
    : m_update(std::move(programFolder)),
      m_programFile(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
      m_pump([] { QCoreApplication::processEvents(); }), m_busy([] { return false; }),
      m_quit([] { QCoreApplication::quit(); })
{
}

void UpdateCheck::setPackageFolder(QString folder)
{
    m_packageFolder = std::move(folder);
}

void UpdateCheck::setInstaller(QString program, QStringList options)
{
    m_installer = std::move(program);
    m_installerOptions = std::move(options);
}

void UpdateCheck::setInstalledReadOnly(bool readOnly)
{
    m_update.setInstalledReadOnly(readOnly);
}

bool UpdateCheck::installedReadOnly() const
{
    return m_update.installedReadOnly();
}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::setMessageBoxes(MessageBoxes& boxes)
{
    // Only the address is kept: the boxes must live as long as this object may use them.
    m_boxes = &boxes;
}

void UpdateCheck::setOwnVersion(QString version)
{
    m_update.setOwnVersion(std::move(version));
}

void UpdateCheck::setProgramFile(QString name)
{
    m_programFile = std::move(name);
}

void UpdateCheck::setPump(std::function<void()> pump)
{
    m_pump = std::move(pump);
}

void UpdateCheck::setBusy(std::function<bool()> busy)
{
    m_busy = std::move(busy);
}

void UpdateCheck::setQuit(std::function<void()> quit)
{
    m_quit = std::move(quit);
}

bool UpdateCheck::checkForUpdate(bool justCheck)
{
    if (justCheck || !m_announced) {
        // Every failure means "no update" here; the reason is of no use to the operator.
        const auto found = m_update.check(m_pump);
        m_announced = found ? *found : std::nullopt;
    }
    if (justCheck || !m_announced)
        return m_announced.has_value();
    if (m_dialog)
        return false; // one upgrade at a time

    const QString packageFolder = addBackslash(
        m_packageFolder.isEmpty() ? QDir::toNativeSeparators(QDir::tempPath()) : m_packageFolder);
    std::unique_ptr<Upgrade> upgrade = m_update.upgrade(
        *m_announced, m_programFile,
        MsiTarget{msiDownloadFolder(packageFolder),
                  m_installer.isEmpty() ? msiInstaller() : m_installer, m_installerOptions});
    m_dialog = std::make_unique<UpgradeDialog>(std::move(upgrade), m_boxes ? *m_boxes : m_ownBoxes,
                                               m_busy, m_quit);
    m_dialog->start();
    return true;
}

void UpdateCheck::runStartupStep(MessageBoxes& boxes)
{
    m_boxes = &boxes;
    // A replacement of the program's files that a power cut or a killed process interrupted
    // is completed or undone first, so that the update check sees one whole version.
    if (const auto recovered = recoverInterruptedUpgrade(m_update.programFolder());
        !recovered.message.isEmpty()) {
        if (recovered.outcome == RecoveryOutcome::Failed)
            boxes.error(nullptr, recovered.message);
        else
            boxes.message(nullptr, recovered.message);
    }
    if (!checkForUpdate(true)) {
        return;
    }
    // The question has no owner window: the main window is not shown yet.
    if (!boxes.askYesNo(nullptr, kUpgradeCaption, kUpgradeQuestion)) {
        return;
    }
    removeUpgradeMarker(m_update.programFolder());
    checkForUpdate(false);
}

} // namespace tovo
