#include "tovo/cli/UpdateCommand.h"

#include "platform/Paths.h"
#include "tovo/app/ConsoleText.h"
#include "tovo/app/ProgramUpdate.h"
#include "tovo/app/Startup.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/ExitCodes.h"
#include "tovo/history/SizeText.h"
#include "tovo/update/ProgramUpgrade.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace tovo {

namespace {

// Nobody is there to answer: a file missing on the server abandons the upgrade, so that an
// unattended workstation never ends up with half of a version.
class ConsoleUpgradeOperator final : public UpgradeOperator
{
public:
    void fileProgress(int index, int count, const QString& name, qint64 received,
                      qint64 size) override
    {
        if (index != m_lastIndex) {
            m_lastIndex = index;
            writeConsoleLine(stdout, QStringLiteral("Prenašam datoteko %1 (%2 od %3, %4) ...")
                                         .arg(name)
                                         .arg(index + 1)
                                         .arg(count)
                                         .arg(sizeText(size)));
        }
        (void)received;
    }
    bool goOnWithoutFile(const QString& name) override
    {
        writeConsoleLine(stderr, QStringLiteral("Datoteke %1 ni na strežniku.").arg(name));
        return false;
    }

private:
    int m_lastIndex = -1;
};

} // namespace

int updateCommand(const CommandLine& line)
{
    if (!line.positional.isEmpty()) {
        writeConsoleLine(stderr, QStringLiteral("--update ne sprejme drugih argumentov."));
        return kExitBadCommandLine;
    }
    const QString folder = addBackslash(StartupInputs::fromProcess().programFolder);
    const ProgramUpdate update(folder);
    // A program that cannot replace its own files is upgraded by an administrator with the
    // version's MSI package; without a window nobody is there to give the consent.
    const bool readOnly = update.installedReadOnly();
    const auto found = update.check();
    if (!found) {
        writeConsoleLine(stderr, QStringLiteral("Preverjanje nadgradnje ni uspelo: ") +
                                     QString::fromStdString(found.status().message()));
        return kExitCheckFailed;
    }
    if (!*found) {
        writeConsoleLine(stdout, QStringLiteral("Ni novejše različice programa (nameščena je %1).")
                                     .arg(update.ownVersion()));
        return kExitUpToDate;
    }
    const UpdateInfo& info = **found;
    writeConsoleLine(stdout,
                     QStringLiteral("Obstaja novejša različica programa: %1.").arg(info.version));
    if (readOnly) {
        const auto package = msiPackageOf(info);
        writeConsoleLine(stdout, QStringLiteral("Program je nameščen v mapo, v katero ni mogoče "
                                                "pisati: nadgradnjo na različico %1 (%2) mora "
                                                "namestiti skrbnik.")
                                     .arg(info.version, package ? package->name : QString()));
        return kExitAdministratorInstalls;
    }
    if (!line.yes)
        return kExitNewerExists;
    removeUpgradeMarker(folder);

    const std::unique_ptr<ProgramUpgrade> upgrade =
        update.programUpgrade(info, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    ConsoleUpgradeOperator op;
    platform::Status status = upgrade->download(op);
    if (status)
        status = upgrade->install();
    // The new program only removes the kept files and says its version: no window opens
    // on a workstation that nobody watches.
    if (status)
        status = upgrade->restart({kAfterUpgradeArgument, QStringLiteral("--version")});
    if (!status) {
        upgrade->discard();
        writeConsoleLine(stderr, status.isCancelled()
                                     ? QStringLiteral("Nadgradnja programa ni bila izvedena.")
                                     : QString::fromStdString(status.message()));
        return kExitAbandoned;
    }
    writeConsoleLine(stdout,
                     QStringLiteral("Program je nadgrajen na različico %1.").arg(info.version));
    return kExitUpgraded;
}

} // namespace tovo
