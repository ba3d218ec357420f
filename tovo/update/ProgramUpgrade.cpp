/*
 * Stages the files of a new version, swaps them for the installed ones and starts the upgraded
 * program, with a way back at each stage. download() fills m_staged with the names that checked
 * out, install() turns them into a FileReplacement, and restart() uses that object to undo the
 * swap if the program does not start. The journal on disk outlives the process: while it exists,
 * the staging folder may hold the only old copies and is not deleted here. The free functions at
 * the end serve the next start, removing kept files or settling an interrupted replacement.
 */
#include "tovo/update/ProgramUpgrade.h"

#include "platform/Paths.h"
#include "tovo/core/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <chrono>

namespace tovo {

namespace {

} // namespace

ProgramUpgrade::ProgramUpgrade(UpdateService service, UpdateInfo info, UpgradeTarget target)
    : m_service(std::move(service)), m_info(std::move(info)), m_target(std::move(target))
{
}

QString ProgramUpgrade::stagingFolder() const
{
    return m_target.programFolder + QLatin1String(kUpdateStagingFolder) + QLatin1Char('/');
}

platform::Status ProgramUpgrade::download(UpgradeOperator& op)
{
    m_staged.clear();
    const QString staging = stagingFolder();
    // install() passes on only the program folder and plain file names, so the replacement has to
    // look for the new files in this same place. Change the name only together with
    // FileReplacement.
    const QString newFolder = staging + QStringLiteral("new/");
    // The journal of an interrupted replacement that could be neither completed nor undone
    // needs the kept files beside it: they may be the only copies of the old program.
    if (platform::fileExists(ReplacementPaths(m_target.programFolder.toStdString()).journal()))
        return platform::Status::error(
            (QStringLiteral("Prejšnja nadgradnja programa ni zaključena.") + kUpgradeNotDone)
                .toStdString());
    // What an earlier, interrupted download left is of no use any more.
    platform::deleteTree(staging.toStdString());
    // Staging is all or nothing: one bad file also discards those that had already checked out.
    // List and folder are emptied together, so install() cannot find names without files.
    const auto abandon = [&](platform::Status why) {
        m_staged.clear();
        platform::deleteTree(staging.toStdString());
        return why;
    };
    const auto fail = [&](const QString& message) {
        return abandon(platform::Status::error(message.toStdString()));
    };
    if (!QDir().mkpath(newFolder))
        return fail(QStringLiteral("Mape za nadgradnjo ni mogoče ustvariti.") + kUpgradeNotDone);

    const int count = static_cast<int>(m_info.files.size());
    for (int index = 0; index < count; ++index) {
        const UpdateFile& file = m_info.files.at(index);
        // The final name is given only after the check, so an unchecked file never bears it.
        const QString part = newFolder + file.name + QStringLiteral(".part");
        qint64 reported = -1;
        op.fileProgress(index, count, file.name, 0, file.size);
        const auto result = m_service.download(file, part, [&](qint64 received, qint64) {
            // One percent of the file, but at least 65,536 bytes. For 1,000,000 bytes one percent
            // is 10,000, so 65,536 applies; as reported starts at -1, a count of 32,768 stays
            // silent and 65,535 is the first that can be shown.
            const qint64 step = std::max<qint64>(file.size / 100, 64 * 1024);
            if (received != reported && (received - reported >= step || received == file.size)) {
                reported = received;
                op.fileProgress(index, count, file.name, std::min(received, file.size), file.size);
            }
            // Cancelling takes effect only when the service makes this call; false asks it to
            // stop, and the outcome is then handled below.
            return !op.cancelRequested();
        });

        using Outcome = UpdateService::FileOutcome;
        switch (result.outcome) {
        case Outcome::Missing:
            QFile::remove(part);
            // With the operator's consent the loop moves on to the next file. The name never
            // enters m_staged, so install() leaves the installed copy of that file alone.
            if (op.goOnWithoutFile(file.name))
                continue;
            // A No is the operator's decision and not a fault, hence cancelled and no error
            // message.
            return abandon(platform::Status::cancelled());
        case Outcome::Cancelled:
            return abandon(platform::Status::cancelled());
        case Outcome::TooLarge:
        case Outcome::Failed:
            return fail(downloadFaultText(result, file.name));
        case Outcome::Downloaded:
            break;
        }

        // The bytes on disk are what would be installed, so they are what is checked.
        const auto digest = digestOfFile(part, ChecksumKind::Sha256);
        if (!digest || digest->size != file.size || digest->digest != file.sha256)
            return fail(QStringLiteral("Datoteka %1 se ne ujema s podpisanim opisom nadgradnje.")
                            .arg(file.name) +
                        kUpgradeUnchanged);
        // QFile::rename does not overwrite, so a name announced twice would fail here on its
        // second entry.
        if (!QFile::rename(part, newFolder + file.name))
            return fail(QStringLiteral("Datoteke %1 ni mogoče shraniti v mapo za nadgradnjo.")
                            .arg(file.name) +
                        kUpgradeNotDone);
        // Added last: m_staged names just the files that are checked and lie under their final
        // names.
        m_staged.append(file.name);
    }
    // Reached when the operator agreed to go on without every single file, or when the information
    // names none.
    if (m_staged.isEmpty())
        return fail(QStringLiteral("Na strežniku ni nobene datoteke nove različice.") +
                    kUpgradeNotDone);
    return {};
}

platform::Status ProgramUpgrade::install()
{
    // Forgets the replacement of an earlier call, so that rollBack() can undo only what this one
    // does.
    m_replacement.reset();
    std::vector<ReplacedFile> files;
    for (const QString& name : m_staged) {
        // m_staged holds names only, so size and checksum are looked up again in the signed
        // information. The checksum travels as hex text, the form in which
        // recoverInterruptedUpgrade() compares it.
        for (const UpdateFile& file : m_info.files)
            if (file.name == name)
                files.push_back({name.toStdString(), file.size, file.sha256.toHex().toStdString()});
    }
    if (files.empty())
        return platform::Status::error(
            (QStringLiteral("Mape za nadgradnjo ni mogoče pripraviti.") + kUpgradeUnchanged)
                .toStdString());
    FileReplacement replacement(m_target.programFolder.toStdString(), std::move(files));
    if (platform::Status status = replacement.run(); !status) {
        // Undone: the staged files go too. Not undone: the journal and everything it needs
        // stay for the next start.
        if (!platform::fileExists(ReplacementPaths(m_target.programFolder.toStdString()).journal()))
            platform::deleteTree(stagingFolder().toStdString());
        // Emptied in both cases, so another install() reports an error until download() has staged
        // files again.
        m_staged.clear();
        return status;
    }
    // Set only after a full success. From here on rollBack() has something to undo and discard()
    // leaves the staging folder alone, since the kept old files are in it.
    m_replacement = std::move(replacement);
    return {};
}

// Having nothing to undo counts as success. The replacement is dropped even when the undo fails,
// but the staging folder is deleted only after a successful one, because it holds the old files.
platform::Status ProgramUpgrade::rollBack()
{
    if (!m_replacement)
        return {};
    platform::Status status = m_replacement->undo();
    m_replacement.reset();
    if (status)
        platform::deleteTree(stagingFolder().toStdString());
    return status;
}

// Does nothing after a successful install(): the kept files are then needed for a rollBack() or
// are removed by finishUpgrade().
void ProgramUpgrade::discard()
{
    // A journal left by an undo that failed needs the kept files for the next start.
    if (!m_replacement &&
        !platform::fileExists(ReplacementPaths(m_target.programFolder.toStdString()).journal())) {
        m_staged.clear();
        platform::deleteTree(stagingFolder().toStdString());
    }
}

platform::Status ProgramUpgrade::restart(const QStringList& arguments)
{
    const QString program = m_target.programFolder + m_target.programFile;
    // The program folder is also the working directory of the new process.
    if (QProcess::startDetached(program, arguments, m_target.programFolder))
        return {};
    // The result is an error even when the undo succeeds, because the upgrade did not take place.
    // The second sentence tells the operator which case it is: the old version is back, or the
    // reason why it is not.
    const platform::Status undone = rollBack();
    return platform::Status::error(
        "Nadgrajenega programa ni mogoče zagnati.\r" +
        (undone ? std::string("Prejšnja različica programa je obnovljena.") : undone.message()));
}

platform::Status ProgramUpgrade::complete()
{
    // No rollBack() here: a replacement that fails has already tried to undo itself within
    // install().
    if (platform::Status installed = install(); !installed)
        return installed;
    return restart({kAfterUpgradeArgument});
}

void removeUpgradeMarker(const QString& programFolder)
{
    const std::string marker = (programFolder + QStringLiteral("upgrade.txt")).toStdString();
    if (platform::fileExists(marker))
        (void)platform::deleteFile(marker);
}

void finishUpgrade(const QString& programFolder)
{
    // The old program ends right after it has started this one; five seconds is ample.
    (void)removeKeptFiles(programFolder.toStdString(), 20, std::chrono::milliseconds(250));
}

// To be called at program start, before a new download(), which refuses to begin while a journal
// exists. The message is for the operator and stays empty only when there was nothing to recover.
InterruptedUpgrade recoverInterruptedUpgrade(const QString& programFolder)
{
    // Decides whether a new file is whole enough to be used. The journal's checksum is put in
    // lower case first, so "AB12" and "ab12" match; a file without a digest does not pass.
    const auto checksOut = [](const std::string& path, const ReplacedFile& file) {
        const auto digest = digestOfFile(QString::fromStdString(path), ChecksumKind::Sha256);
        return digest && digest->size == file.size &&
               digest->hex() == QByteArray::fromStdString(file.sha256).toLower();
    };
    InterruptedUpgrade result;
    result.outcome = recoverReplacement(programFolder.toStdString(), checksOut);
    switch (result.outcome) {
    case RecoveryOutcome::None:
        break;
    case RecoveryOutcome::Completed:
        result.message = QStringLiteral(
            "Nadgradnja programa je bila prekinjena, zdaj pa je dokončana: nameščena je nova "
            "različica programa.");
        break;
    case RecoveryOutcome::Undone:
        result.message = QStringLiteral(
            "Nadgradnja programa je bila prekinjena in je preklicana: nameščena je ostala "
            "prejšnja različica programa.");
        break;
    case RecoveryOutcome::Failed:
        result.message = QStringLiteral(
            "Prekinjene nadgradnje programa ni mogoče ne dokončati ne preklicati. Zaprite "
            "program in ga znova zaženite; če se sporočilo ponovi, program namestite znova.");
        break;
    }
    return result;
}

} // namespace tovo
