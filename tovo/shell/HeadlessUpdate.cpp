/*
 * Carries the update check, and on request the upgrade, from the command line to a single exit
 * code. The check gives three results: it failed, nothing newer exists, or there is a description
 * of the newer version. That description goes with the service into the upgrade, which downloads,
 * installs and restarts in this order, stopping at the first step that fails. Progress and results
 * go to standard output, reasons for a failure to standard error.
 */
#include "tovo/shell/HeadlessUpdate.h"

#include "tovo/core/InstallSettings.h"
#include "tovo/shell/ConsoleOperator.h"
#include "tovo/shell/StartupContext.h"
#include "tovo/update/ProgramUpgrade.h"
#include "tovo/update/UpdateService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace tovo {

namespace {

const QString kUpdate = QStringLiteral("update");
const QString kYes = QStringLiteral("yes");

// These numbers are what scripts test, and the --update help text and the header repeat them, so a
// changed value must be changed in all three places.
enum ExitCode
{
    kUpToDate = 0,
    kAbandoned = 1,
    kBadCommandLine = 2,
    kCheckFailed = 3,
    kNewerExists = 4,
    kUpgraded = 5,
};

// Nobody is there to answer: a file missing on the server abandons the upgrade, so that an
// unattended workstation never ends up with half of a version.
class ConsoleUpgradeOperator final : public UpgradeOperator
{
public:
    void fileProgress(int index, int count, const QString& name, qint64 received,
                      qint64 size) override
    {
        // Progress may be reported repeatedly for one file; only a change of index prints a line.
        // Indexes count from 0, so index 0 with count 3 prints "1 od 3".
        if (index != m_lastIndex) {
            m_lastIndex = index;
            writeConsoleLine(stdout,
                             QStringLiteral("Prenašam datoteko %1 (%2 od %3, %4 bajtov) ...")
                                 .arg(name)
                                 .arg(index + 1)
                                 .arg(count)
                                 .arg(size));
        }
        (void)received;
    }
    bool goOnWithoutFile(const QString& name) override
    {
        writeConsoleLine(stderr, QStringLiteral("Datoteke %1 ni na strežniku.").arg(name));
        return false;
    }

private:
    // No file has index -1, so the first file, index 0, also gets its line.
    int m_lastIndex = -1;
};

} // namespace

void addUpdateOptions(QCommandLineParser& parser)
{
    parser.addOption(
        {kUpdate,
         QStringLiteral(
             "Ask the update server whether a newer version exists, without a window. Exit "
             "code 0: no newer version; 3: the check could not be made (reason on standard "
             "error); 4: a newer version exists. With --yes the upgrade is performed: 5 when "
             "the new version is installed and started (with /afterupgrade --version), 1 when "
             "the upgrade was abandoned and the program left as it was; 2: unusable command "
             "line.")});
    parser.addOption(
        {kYes, QStringLiteral("With --update: perform the upgrade when a newer version exists.")});
}

bool wantsUpdate(const QCommandLineParser& parser)
{
    return parser.isSet(kUpdate);
}

int runUpdate(const QCommandLineParser& parser)
{
    if (!parser.positionalArguments().isEmpty()) {
        writeConsoleLine(stderr, QStringLiteral("--update ne sprejme drugih argumentov."));
        return kBadCommandLine;
    }
    // The trailing separator is required because file names such as "install.ini" are appended
    // directly.
    const QString folder = addBackslash(StartupInputs::fromProcess().programFolder);
    const UpdateService service(InstallSettings::load(folder + QStringLiteral("install.ini")),
                                folder);
    const auto found = service.check();
    // Two layers are tested in turn: `found` itself is false when the check failed, while `*found`
    // is empty when the check worked but nothing newer exists.
    if (!found) {
        writeConsoleLine(stderr, QStringLiteral("Preverjanje nadgradnje ni uspelo: ") +
                                     QString::fromStdString(found.status().message()));
        return kCheckFailed;
    }
    if (!*found) {
        writeConsoleLine(stdout, QStringLiteral("Ni novejše verzije programa (nameščena je %1).")
                                     .arg(service.ownVersion()));
        return kUpToDate;
    }
    // A reference into `found`, which therefore has to live until the last use of `info` below.
    const UpdateInfo& info = **found;
    writeConsoleLine(stdout,
                     QStringLiteral("Obstaja novejša verzija programa: %1.").arg(info.version));
    // Without --yes the run ends here, before the marker is removed or a download begins.
    if (!parser.isSet(kYes))
        return kNewerExists;
    removeUpgradeMarker(folder);

    ProgramUpgrade upgrade(
        service, info,
        UpgradeTarget{folder, QFileInfo(QCoreApplication::applicationFilePath()).fileName()});
    ConsoleUpgradeOperator op;
    // One status runs through all three steps and keeps the first failure, since each later step
    // is tried only while it is still good.
    platform::Status status = upgrade.download(op);
    if (status)
        status = upgrade.install();
    // The new program only removes the kept files and says its version: no window opens
    // on a workstation that nobody watches.
    if (status)
        status = upgrade.restart({kAfterUpgradeArgument, QStringLiteral("--version")});
    // A failure of any step arrives here; a cancelled upgrade gets a fixed sentence, other
    // failures their own message.
    if (!status) {
        upgrade.discard();
        writeConsoleLine(stderr, status.isCancelled()
                                     ? QStringLiteral("Nadgradnja programa ni bila izvedena.")
                                     : QString::fromStdString(status.message()));
        return kAbandoned;
    }
    writeConsoleLine(stdout,
                     QStringLiteral("Program je nadgrajen na verzijo %1.").arg(info.version));
    return kUpgraded;
}

} // namespace tovo
