#include "tovo/update/ProgramUpgrade.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace tovo {

namespace fs = std::filesystem;

namespace {

const QString kNotDone = QStringLiteral("\rNadgradnja programa ni bila izvedena.");
const QString kUnchanged =
    QStringLiteral("\rNadgradnja programa je preklicana, nameščeni program je ostal nespremenjen.");

fs::path toPath(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                  static_cast<size_t>(utf8.size())));
}

bool renameOver(const QString& from, const QString& to)
{
    std::error_code error;
    fs::rename(toPath(from), toPath(to), error);
    return !error;
}

// Replaces `target` by `staged`, keeping the old file as `kept`. Where the file system
// allows it, the old file gets a second name first and the new one is renamed over it, so
// that `target` always names a whole file. A program file that is running may refuse to be
// replaced (Windows); it is then renamed away first and the new one takes its place.
bool replaceKeeping(const QString& target, const QString& staged, const QString& kept)
{
    std::error_code error;
    fs::create_hard_link(toPath(target), toPath(kept), error);
    if (!error) {
        if (renameOver(staged, target))
            return true;
        fs::remove(toPath(kept), error);
    }
    if (!renameOver(target, kept))
        return false;
    if (renameOver(staged, target))
        return true;
    renameOver(kept, target);
    return false;
}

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
    const QString newFolder = staging + QStringLiteral("new/");
    // What an earlier, interrupted upgrade left is of no use any more.
    platform::deleteTree(staging.toStdString());
    const auto abandon = [&](platform::Status why) {
        m_staged.clear();
        platform::deleteTree(staging.toStdString());
        return why;
    };
    const auto fail = [&](const QString& message) {
        return abandon(platform::Status::error(message.toStdString()));
    };
    if (!QDir().mkpath(newFolder))
        return fail(QStringLiteral("Mape za nadgradnjo ni mogoče ustvariti.") + kNotDone);

    const int count = static_cast<int>(m_info.files.size());
    for (int index = 0; index < count; ++index) {
        const UpdateFile& file = m_info.files.at(index);
        const QString part = newFolder + file.name + QStringLiteral(".part");
        qint64 reported = -1;
        op.fileProgress(index, count, file.name, 0, file.size);
        const auto result = m_service.download(file, part, [&](qint64 received, qint64) {
            const qint64 step = std::max<qint64>(file.size / 100, 64 * 1024);
            if (received != reported && (received - reported >= step || received == file.size)) {
                reported = received;
                op.fileProgress(index, count, file.name, std::min(received, file.size), file.size);
            }
            return !op.cancelRequested();
        });

        using Outcome = UpdateService::FileOutcome;
        switch (result.outcome) {
        case Outcome::Missing:
            QFile::remove(part);
            if (op.goOnWithoutFile(file.name))
                continue;
            return abandon(platform::Status::cancelled());
        case Outcome::Cancelled:
            return abandon(platform::Status::cancelled());
        case Outcome::TooLarge:
            return fail(QStringLiteral("Datoteka %1 se ne ujema s podpisanim opisom nadgradnje.")
                            .arg(file.name) +
                        kUnchanged);
        case Outcome::Failed:
            if (result.writeFailed)
                return fail(QStringLiteral("Datoteke %1 ni mogoče shraniti v mapo za nadgradnjo.")
                                .arg(file.name) +
                            kNotDone);
            if (result.error.kind == NetErrorKind::HttpError)
                return fail(QStringLiteral("Strežnik datoteke %1 ni poslal (napaka %2).")
                                .arg(file.name)
                                .arg(result.status) +
                            kNotDone);
            return fail(QStringLiteral("Povezava s strežnikom je bila prekinjena.") + kNotDone);
        case Outcome::Downloaded:
            break;
        }

        // The bytes on disk are what would be installed, so they are what is checked.
        const auto digest = digestOfFile(part);
        if (!digest || digest->size != file.size || digest->sha256 != file.sha256)
            return fail(QStringLiteral("Datoteka %1 se ne ujema s podpisanim opisom nadgradnje.")
                            .arg(file.name) +
                        kUnchanged);
        if (!QFile::rename(part, newFolder + file.name))
            return fail(QStringLiteral("Datoteke %1 ni mogoče shraniti v mapo za nadgradnjo.")
                            .arg(file.name) +
                        kNotDone);
        m_staged.append(file.name);
    }
    if (m_staged.isEmpty())
        return fail(QStringLiteral("Na strežniku ni nobene datoteke nove verzije.") + kNotDone);
    return {};
}

platform::Status ProgramUpgrade::install()
{
    m_replaced.clear();
    const QString newFolder = stagingFolder() + QStringLiteral("new/");
    const QString oldFolder = stagingFolder() + QStringLiteral("old/");
    if (m_staged.isEmpty() || !QDir().mkpath(oldFolder))
        return platform::Status::error(
            (QStringLiteral("Mape za nadgradnjo ni mogoče pripraviti.") + kUnchanged)
                .toStdString());
    for (const QString& name : m_staged) {
        const QString target = m_target.programFolder + name;
        const QString staged = newFolder + name;
        std::error_code error;
        const fs::file_status old = fs::symlink_status(toPath(target), error);
        const bool existed = fs::exists(old);
        // The new file may be run as the old one was (the program file is executable).
        if (existed)
            fs::permissions(toPath(staged), old.permissions(), error);
        const bool done =
            existed ? replaceKeeping(target, staged, oldFolder + name) : renameOver(staged, target);
        if (!done) {
            rollBack();
            return platform::Status::error(
                (QStringLiteral("Datoteke %1 ni mogoče zamenjati.").arg(name) + kUnchanged)
                    .toStdString());
        }
        m_replaced.push_back({name, existed});
    }
    return {};
}

void ProgramUpgrade::rollBack()
{
    const QString oldFolder = stagingFolder() + QStringLiteral("old/");
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        const QString target = m_target.programFolder + it->name;
        if (it->existed)
            renameOver(oldFolder + it->name, target);
        else
            QFile::remove(target);
    }
    m_replaced.clear();
    platform::deleteTree(stagingFolder().toStdString());
}

void ProgramUpgrade::discard()
{
    if (m_replaced.empty()) {
        m_staged.clear();
        platform::deleteTree(stagingFolder().toStdString());
    }
}

platform::Status ProgramUpgrade::restart(const QStringList& arguments)
{
    const QString program = m_target.programFolder + m_target.programFile;
    if (QProcess::startDetached(program, arguments, m_target.programFolder))
        return {};
    rollBack();
    return platform::Status::error(
        "Nadgrajenega programa ni mogoče zagnati.\rPrejšnja verzija programa je obnovljena.");
}

bool removeKeptUpgradeFiles(const QString& programFolder)
{
    return platform::deleteTree(
        (programFolder + QLatin1String(kUpdateStagingFolder)).toStdString());
}

void removeUpgradeMarker(const QString& programFolder)
{
    const std::string marker = (programFolder + QStringLiteral("upgrade.txt")).toStdString();
    if (platform::fileExists(marker))
        (void)platform::deleteFile(marker);
}

void finishUpgrade(const QString& programFolder)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (removeKeptUpgradeFiles(programFolder))
            return;
        QThread::msleep(250);
    }
}

} // namespace tovo
