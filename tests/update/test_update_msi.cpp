// The update of a program whose folder cannot be written: what publish-update writes with
// --msi (and that the file of the files stays what every installed version reads), the
// check of the MSI package's information file, and MsiUpgrade against a real HTTPS server on
// 127.0.0.1 with a recording stand-in for msiexec: the package downloaded, checked and handed
// over, or refused with nothing started and nothing left.

#include "support_servers.h"
#include "support_update.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/update/MsiUpgrade.h"
#include "tovo/update/UpdateService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using updatetest::readAll;
using updatetest::Release;
using updatetest::UpdateKeys;
using updatetest::writeAll;

const QString kVersion = QStringLiteral("3.0.24");

// A release with its MSI package, served over HTTPS, and a program folder pointed at it.
class MsiFixture
{
public:
    // EXPECT, not ASSERT, because a fatal assertion returns from its function and cannot be used
    // in a constructor. A failed set-up is therefore reported, but the test still runs on and may
    // fail again further down.
    explicit MsiFixture(const QStringList& serverOptions = {})
    {
        program.installOldVersion();
        EXPECT_TRUE(release.publishWithMsi(kVersion));
        EXPECT_TRUE(serve(serverOptions));
    }
    // Returns false before install.ini is written when the server does not start, so the program
    // folder is not pointed at a server that is not there.
    bool serve(const QStringList& options = {})
    {
        const auto& certs = servertest::TestCertificates::get();
        if (!release.serve(QStringList{"--cert", certs.serverCert, "--key", certs.serverKey} +
                           options))
            return false;
        // The address is asked for only after the server has started. It is rewritten from http:
        // to https: because the server was given a certificate, and install.ini names the test CA
        // so that this certificate is accepted.
        QString url = release.infoUrl();
        url.replace(QLatin1String("http:"), QLatin1String("https:"));
        program.writeInstallIni(url, UpdateKeys::get().maker.publicPem, certs.caCert);
        return true;
    }
    // Reads install.ini anew at each call, so a service must be made after serve() has written the
    // file.
    tovo::UpdateService service() const
    {
        return tovo::UpdateService(
            tovo::InstallSettings::load(program.file(QStringLiteral("install.ini"))),
            program.path());
    }
    // Gives the version on offer, or an empty UpdateInfo after a reported failure, since a
    // function with a return value cannot use ASSERT. The first `*` opens the result and the
    // second the optional inside it; ok() is tested first so that a failed result is not opened.
    tovo::UpdateInfo announced() const
    {
        const auto found = service().checkMsi();
        EXPECT_TRUE(found.ok()) << found.status().message();
        EXPECT_TRUE(found.ok() && found->has_value());
        return found.ok() && found->has_value() ? **found : tovo::UpdateInfo{};
    }
    tovo::MsiUpgrade upgrade(const tovo::UpdateInfo& info) const
    {
        return tovo::MsiUpgrade(service(), info, {downloadFolder(), installer.program(), {}});
    }
    QString downloadFolder() const { return tovo::msiDownloadFolder(data.path() + "/"); }
    QString package() const { return Release::msiName(kVersion); }
    // The packages and parts in the download folder.
    QStringList downloaded() const
    {
        // Hidden files are listed too, so that a leftover part under a dot name would be noticed.
        // The names come sorted, and a folder that does not exist gives an empty list.
        return QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    updatetest::ProgramFolder program;
    Release release;
    QTemporaryDir data;
    QTemporaryDir tools;
    // Must stay below `tools`: members are initialised in the order of their declaration, and the
    // script is written into that folder.
    updatetest::RecordingInstaller installer{tools.path()};
};

struct SilentOperator final : tovo::UpgradeOperator
{
    void fileProgress(int index, int count, const QString& name, qint64 received,
                      qint64 size) override
    {
        // The package is the only file of this kind of upgrade, hence index 0 of 1. The limit on
        // `received` also holds in the case where the server sends one byte more than was signed.
        EXPECT_EQ(index, 0);
        EXPECT_EQ(count, 1);
        EXPECT_LE(received, size);
        names.append(name);
    }
    bool goOnWithoutFile(const QString& name) override
    {
        // Agrees to go on, so a refused package cannot be the result of the operator's answer. The
        // tests expect this list to stay empty: without the package there is nothing to go on
        // with.
        questions.append(name);
        return true;
    }
    QStringList names;
    QStringList questions;
};

// Expects text that ends in a newline: "a\nb\n" splits into "a", "b" and an empty rest, which is
// dropped. Without the final newline the last real line would be lost.
QStringList linesOf(const QByteArray& text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

TEST(MsiPublication, WritesASecondInformationFileAndLeavesTovoInfAsEveryProgramReadsIt)
{
    Release release;
    ASSERT_TRUE(release.publishWithMsi(kVersion));
    const QByteArray files = readAll(release.served("tovo.inf"));
    const QByteArray msi = readAll(release.served("tovo-msi.inf"));

    // tovo.inf: only the lines that the reader of every installed version knows, in their
    // order, naming the program files and no package.
    const QStringList lines = linesOf(files);
    // Five head lines, three files and the signature make nine. This has to be fatal, because the
    // loop below uses the line number as an index into the nine prefixes.
    ASSERT_EQ(lines.size(), 9) << files.toStdString();
    const char* const prefixes[] = {"TOVO-UPDATE 2", "key ",           "published ",
                                    "expires ",      "version 3.0.24", "file ",
                                    "file ",         "file ",          "signature "};
    for (int k = 0; k < lines.size(); ++k)
        EXPECT_TRUE(lines.at(k).startsWith(QString::fromUtf8(prefixes[k])))
            << lines.at(k).toStdString();
    EXPECT_FALSE(files.contains(".msi"));
    // One moment serves both reads, so the two files are judged against the same time of expiry.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto keys = tovo::loadUpdateKeys(UpdateKeys::get().maker.publicPem, QString());
    ASSERT_TRUE(keys.ok());
    const auto read = tovo::readSignedUpdateInfo(files, *keys, now);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read->files.size(), 3);

    // tovo-msi.inf: the same format, version and times, one file, the package.
    const auto readMsi = tovo::readSignedUpdateInfo(msi, *keys, now);
    ASSERT_TRUE(readMsi.ok()) << readMsi.status().message();
    EXPECT_EQ(readMsi->version, kVersion);
    // Both files describe one publication, so neither may expire before the other.
    EXPECT_EQ(readMsi->published, read->published);
    EXPECT_EQ(readMsi->expires, read->expires);
    const auto package = tovo::msiPackageOf(*readMsi);
    ASSERT_TRUE(package.ok()) << package.status().message();
    EXPECT_EQ(package->name, Release::msiName(kVersion));
    EXPECT_EQ(package->size, 200000);
    EXPECT_EQ(readAll(release.served(package->name)),
              readAll(release.source(Release::msiName(kVersion))));
}

TEST(MsiPublication, RefusesWhatWouldConfuseTheTwoKindsOfInstallation)
{
    QTemporaryDir sources;
    const QString src = sources.path() + "/";
    // One byte of content is enough: these refusals depend on the names, not on what the files
    // hold.
    for (const char* name : {"tovo", "tovo.msi", "setup.exe", "tovo-msi.inf", ".msi"})
        ASSERT_TRUE(writeAll(src + QString::fromUtf8(name), "x"));
    const struct
    {
        const char* title;
        QStringList arguments;
        const char* errorPart;
    } cases[] = {
        {"package without .msi", {"--msi", src + "setup.exe", src + "tovo"}, "MSI package"},
        {"package named .msi alone", {"--msi", src + ".msi", src + "tovo"}, "MSI package"},
        {"package among the files", {src + "tovo", src + "tovo.msi"}, "--msi"},
        {"information file as a file", {src + "tovo", src + "tovo-msi.inf"}, "plain file name"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so that the emptiness check below shows that this refused
        // call left nothing behind.
        QTemporaryDir out;
        QString error;
        EXPECT_FALSE(updatetest::publish(UpdateKeys::get().maker.privatePem, kVersion, out.path(),
                                         c.arguments, &error))
            << c.title;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart)))
            << c.title << ": " << error.toStdString();
        EXPECT_TRUE(QDir(out.path()).isEmpty()) << c.title;
    }
    // A package alone publishes tovo-msi.inf and the package only.
    QTemporaryDir out;
    ASSERT_TRUE(updatetest::publish(UpdateKeys::get().maker.privatePem, kVersion, out.path(),
                                    {"--msi", src + "tovo.msi"}));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"tovo-msi.inf", "tovo.msi"}));
}

TEST(MsiCheck, AnswersFromTheMsiInformationFileOnly)
{
    const auto& maker = UpdateKeys::get().maker;
    // As long as a SHA-256 in hex, so the line is well formed. No file has to match it, because
    // the check reads the information file and not the files it names.
    const QByteArray hash(64, 'a');
    const struct
    {
        const char* title;
        // Changes the served files once the fixture is up; left empty, the release stays as the
        // fixture published it.
        std::function<void(MsiFixture&)> arrange;
        bool ok;
        bool update;
        const char* messagePart;
    } cases[] = {
        {"package of a newer version", {}, true, true, ""},
        {"same version", [](MsiFixture& f) { f.release.publishWithMsi(QStringLiteral("3.0.23")); },
         true, false, ""},
        {"no package published",
         [](MsiFixture& f) { QFile::remove(f.release.served("tovo-msi.inf")); }, false, false,
         "ne ponuja paketa MSI"},
        {"the file of the files in its place",
         [](MsiFixture& f) {
             // QFile::copy does not overwrite, so the old file has to go first; otherwise the copy
             // would fail and the package's own description would still be served.
             QFile::remove(f.release.served("tovo-msi.inf"));
             QFile::copy(f.release.served("tovo.inf"), f.release.served("tovo-msi.inf"));
         },
         false, false, "natanko ene datoteke"},
        {"one file that is no package",
         [&](MsiFixture& f) {
             // Signed with the maker's key, so the signature holds and the refusal can only come
             // from the name of the file.
             writeAll(f.release.served("tovo-msi.inf"),
                      updatetest::signedInfo(maker.privatePem, updatetest::infoHead(maker) +
                                                                   "version 3.0.24\nfile 5 " +
                                                                   hash + " tovo.exe\n"));
         },
         false, false, "ni paket MSI"},
        {"signed by another key",
         [](MsiFixture& f) {
             // install.ini holds only the maker's public key, so a correct signature by the other
             // pair is still refused.
             f.release.publishWithMsi(kVersion, UpdateKeys::get().other.privatePem);
         },
         false, false, "ključem, ki ga namestitev ne pozna"},
    };
    for (const auto& c : cases) {
        MsiFixture f;
        if (c.arrange)
            c.arrange(f);
        const auto found = f.service().checkMsi();
        ASSERT_EQ(found.ok(), c.ok)
            << c.title << ": " << (found.ok() ? "" : found.status().message());
        if (found.ok()) {
            // A successful check without a value means that nothing newer is offered, which is
            // different from a failed check.
            EXPECT_EQ(found->has_value(), c.update) << c.title;
        } else {
            EXPECT_TRUE(QString::fromStdString(found.status().message())
                            .contains(QString::fromUtf8(c.messagePart)))
                << c.title << ": " << found.status().message();
        }
        // The file of the files is not asked for.
        EXPECT_FALSE(f.release.requestedPaths().contains("/prenos/qvt/tovo.inf")) << c.title;
    }
}

// The other way round: what is fetched as tovo.inf must name the program files. The package's
// file in its place, or a package among the files, would have the package installed as one
// more program file and the version announced as reached while nothing changed.
TEST(ProgramFilesCheck, RefusesAnInformationFileThatNamesAPackage)
{
    const auto& maker = UpdateKeys::get().maker;
    const QByteArray hash(64, 'a');
    const struct
    {
        const char* title;
        std::function<void(MsiFixture&)> arrange;
        const char* messagePart; // empty: the check announces the version
    } cases[] = {
        {"the file of the files", {}, ""},
        {"the package's file in its place",
         [](MsiFixture& f) {
             QFile::remove(f.release.served("tovo.inf"));
             QFile::copy(f.release.served("tovo-msi.inf"), f.release.served("tovo.inf"));
         },
         "Opis nadgradnje ni veljaven: namesto programskih datotek navaja paket MSI."},
        {"a package among the program files",
         [&](MsiFixture& f) {
             // One package beside a proper program file is enough to refuse the whole description.
             // The suffix is in capitals here, so the comparison must ignore case.
             writeAll(f.release.served("tovo.inf"),
                      updatetest::signedInfo(maker.privatePem, updatetest::infoHead(maker) +
                                                                   "version 3.0.24\nfile 5 " +
                                                                   hash + " tovo.exe\nfile 7 " +
                                                                   hash + " Tovo-3.0.24.MSI\n"));
         },
         "Opis nadgradnje ni veljaven: namesto programskih datotek navaja paket MSI."},
    };
    for (const auto& c : cases) {
        MsiFixture f;
        if (c.arrange)
            c.arrange(f);
        const auto found = f.service().check();
        const QString message = QString::fromUtf8(c.messagePart);
        // The expected outcome follows from the text: an empty message stands for success. The
        // message is compared whole below, not in part as in the MSI check.
        ASSERT_EQ(found.ok(), message.isEmpty())
            << c.title << ": " << (found.ok() ? "" : found.status().message());
        if (found.ok())
            EXPECT_TRUE(found->has_value()) << c.title;
        else
            EXPECT_EQ(found.status().message(), message.toStdString()) << c.title;
        // Exactly one request: the refusal does not lead to a look at tovo-msi.inf or to a
        // download.
        EXPECT_EQ(f.release.requestedPaths(), QStringList{"/prenos/qvt/tovo.inf"}) << c.title;
    }
}

TEST(MsiUpgradeEndToEnd, DownloadsChecksAndHandsThePackageToTheInstaller)
{
    MsiFixture f;
    ASSERT_TRUE(QDir().mkpath(f.downloadFolder()));
    // Put there before the download, to show what the clearing of the folder takes and what it
    // leaves.
    writeAll(f.downloadFolder() + "tovo-3.0.20.msi", "an earlier package");
    writeAll(f.downloadFolder() + "other.txt", "not ours");
    tovo::MsiUpgrade upgrade = f.upgrade(f.announced());
    SilentOperator op;
    const auto downloaded = upgrade.download(op);
    ASSERT_TRUE(downloaded.ok()) << downloaded.message();
    EXPECT_FALSE(op.names.isEmpty());
    EXPECT_TRUE(op.questions.isEmpty());
    EXPECT_EQ(upgrade.packagePath(), f.downloadFolder() + f.package());
    EXPECT_EQ(readAll(upgrade.packagePath()), readAll(f.release.source(f.package())));
    // Earlier packages go; what is not a package stays.
    EXPECT_EQ(f.downloaded(), (QStringList{"other.txt", f.package()}));

    const auto completed = upgrade.complete();
    ASSERT_TRUE(completed.ok()) << completed.message();
    // The script runs as a process of its own, so its record may appear only after complete() has
    // returned; hence the wait.
    EXPECT_EQ(f.installer.waitForArguments(),
              (QStringList{"/i", QDir::toNativeSeparators(f.downloadFolder() + f.package())}));
    // The installer reads the package after this program has ended: it stays.
    EXPECT_TRUE(QFile::exists(upgrade.packagePath()));
    // The description is fetched once, by announced(). Download and completion work from that copy
    // and do not ask for it again.
    EXPECT_EQ(f.release.requestedPaths(),
              (QStringList{"/prenos/qvt/tovo-msi.inf", "/prenos/qvt/" + f.package()}));
}

TEST(MsiUpgradeFaults, APackageThatDoesNotCheckOutStartsNothingAndIsRemoved)
{
    const struct
    {
        const char* title;
        std::function<void(MsiFixture&)> afterCheck;    // before the download
        std::function<void(MsiFixture&)> afterDownload; // before complete()
        QStringList serverOptions;
        const char* messagePart;
    } cases[] = {
        {"corrupted package",
         [](MsiFixture& f) {
             QByteArray bytes = readAll(f.release.served(f.package()));
             // Flips one bit and keeps the length at 200000, so only the checksum can tell the
             // difference.
             bytes[1000] = static_cast<char>(bytes[1000] ^ 0x20);
             writeAll(f.release.served(f.package()), bytes);
         },
         {},
         {},
         "se ne ujema s podpisanim opisom nadgradnje"},
        {"package too short",
         [](MsiFixture& f) {
             writeAll(f.release.served(f.package()),
                      readAll(f.release.served(f.package())).left(199999));
         },
         {},
         {},
         "se ne ujema s podpisanim opisom nadgradnje"},
        {"package too long",
         [](MsiFixture& f) {
             writeAll(f.release.served(f.package()), readAll(f.release.served(f.package())) + "x");
         },
         {},
         {},
         "se ne ujema s podpisanim opisom nadgradnje"},
        {"package missing",
         [](MsiFixture& f) { QFile::remove(f.release.served(f.package())); },
         {},
         {},
         "ni na strežniku"},
        {"connection lost", {}, {}, {"--cut", "/prenos/qvt/tovo-3.0.24.msi"}, "prekinjena"},
        {"package changed after its check",
         {},
         [](MsiFixture& f) {
             // Changes the file on disk after download() has accepted it, so complete() has to
             // check it again before it starts the installer.
             QByteArray bytes = readAll(f.downloadFolder() + f.package());
             bytes[5] = static_cast<char>(bytes[5] ^ 0x01);
             writeAll(f.downloadFolder() + f.package(), bytes);
         },
         {},
         "se ne ujema s podpisanim opisom nadgradnje"},
    };
    for (const auto& c : cases) {
        MsiFixture f(c.serverOptions);
        // The description is fetched here, before `afterCheck` alters the package, so the size and
        // checksum are those of the original.
        tovo::MsiUpgrade upgrade = f.upgrade(f.announced());
        if (c.afterCheck)
            c.afterCheck(f);
        SilentOperator op;
        platform::Status status = upgrade.download(op);
        if (status.ok()) {
            // Only the last case may get this far. For the others this stops the test with a clear
            // message instead of calling an empty function.
            ASSERT_TRUE(c.afterDownload) << c.title << ": the download should have failed";
            c.afterDownload(f);
            status = upgrade.complete();
        }
        ASSERT_FALSE(status.ok()) << c.title;
        EXPECT_TRUE(
            QString::fromStdString(status.message()).contains(QString::fromUtf8(c.messagePart)))
            << c.title << ": " << status.message();
        EXPECT_TRUE(f.downloaded().isEmpty())
            << c.title << ": " << f.downloaded().join(' ').toStdString();
        EXPECT_TRUE(op.questions.isEmpty()) << c.title;
        // complete() was refused before anything started: the stand-in has no record.
        EXPECT_FALSE(QFile::exists(f.installer.recordFile())) << c.title;
    }
}

TEST(MsiUpgradeFaults, AnInstallerThatCannotBeStartedIsReportedAndThePackageRemoved)
{
    MsiFixture f;
    // Built by hand instead of with upgrade(), to name a program that does not exist. The download
    // succeeds, so the failure comes from the start alone.
    tovo::MsiUpgrade upgrade(f.service(), f.announced(),
                             {f.downloadFolder(), f.tools.path() + "/no-such-installer", {}});
    SilentOperator op;
    ASSERT_TRUE(upgrade.download(op).ok());
    const auto completed = upgrade.complete();
    ASSERT_FALSE(completed.ok());
    EXPECT_TRUE(
        QString::fromStdString(completed.message())
            .contains(QStringLiteral("Namestitvenega programa za paket MSI ni mogoče zagnati.")));
    // Unlike after a successful start, no installer is going to read the package, so it does not
    // stay.
    EXPECT_TRUE(f.downloaded().isEmpty());
}

} // namespace
