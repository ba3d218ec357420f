#pragma once
// One upgrade of the installed program to the version a signed update information file
// announces: every file is downloaded into a staging folder in the program folder and
// checked against the signed size and SHA-256; only when all of them check out are the
// installed files replaced, each by one rename, journalled, the old ones kept in the
// staging folder so that any failure puts them back (FileReplacement). The upgraded
// program is then started with "/afterupgrade" and removes the kept files (finishUpgrade).
// A replacement that a power cut or a killed process interrupted is completed or undone
// at the next start (recoverInterruptedUpgrade).
//
// Nothing is ever written outside the program folder: the information file names plain
// file names only (platform::isPlainName), and the staging folder lies in the program folder so
// that every rename stays on one file system.

#include "platform/Status.h"
#include "tovo/update/UpdateInfo.h"
#include "tovo/update/UpdateService.h"
#include "tovo/update/Upgrade.h"
#include "tovo/update/replace/FileReplacement.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovo {

// The argument with which the upgraded program is started.
inline const QString kAfterUpgradeArgument = QStringLiteral("/afterupgrade");

struct UpgradeTarget
{
    QString programFolder; // with a trailing separator
    QString programFile;   // the program's file name in it, started after the upgrade
};

class ProgramUpgrade final : public Upgrade
{
public:
    ProgramUpgrade(UpdateService service, UpdateInfo info, UpgradeTarget target);

    // Downloads every announced file into the staging folder and checks it. A failed Status
    // carries the Slovenian message for the operator; a cancelled one says that the
    // operator stopped the upgrade (cancel, or No to a missing file). The installed files
    // are not touched; on failure the staging folder is removed.
    platform::Status download(UpgradeOperator& op) override;

    // Replaces the installed files by the staged ones (after a successful download()). Each
    // replacement is one rename; the old file is kept. When one fails, every file replaced
    // so far is put back and the Status carries the message.
    platform::Status install();

    // Starts the installed program with `arguments` (kAfterUpgradeArgument first). When it
    // cannot be started, the old files are put back and the Status says so.
    platform::Status restart(const QStringList& arguments);

    // install(), then restart() with kAfterUpgradeArgument: what the upgrade window does once
    // every file has checked out.
    platform::Status complete() override;

    // Removes the staged files of an upgrade that will not be installed (never those that
    // the journal of an unfinished undo still needs).
    void discard() override;

    const UpdateInfo& info() const override { return m_info; }
    const QStringList& stagedNames() const { return m_staged; }
    QString stagingFolder() const;

private:
    platform::Status rollBack();

    UpdateService m_service;
    UpdateInfo m_info;
    UpgradeTarget m_target;
    QStringList m_staged;
    std::optional<FileReplacement> m_replacement; // once install() has replaced the files
};

// The new program's part of an upgrade, when it was started with kAfterUpgradeArgument: the
// kept files are removed, retried for a few seconds while the old program still holds them
// (Windows does not let a running program file go).
void finishUpgrade(const QString& programFolder);

// Completes or undoes a replacement that was interrupted (see FileReplacement), checking
// the new files against the signed size and SHA-256 that the journal holds. The message
// (Slovenian) is empty when there was nothing to do.
struct InterruptedUpgrade
{
    RecoveryOutcome outcome = RecoveryOutcome::None;
    QString message;
};
InterruptedUpgrade recoverInterruptedUpgrade(const QString& programFolder);

// Removes "upgrade.txt" beside the program, as the operator's Yes to an update does before
// the upgrade starts (window or `tovo --update --yes`). A file that stays does not stop the
// upgrade.
void removeUpgradeMarker(const QString& programFolder);

} // namespace tovo
