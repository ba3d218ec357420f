// The update check and the upgrade against a real web server on 127.0.0.1: what the check
// answers for each version and each failure, and an upgrade of a temporary program folder,
// end to end and with every kind of fault, after which the installed files must be byte for
// byte what they were.

#include "support_servers.h"
#include "support_update.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/update/ProgramUpgrade.h"
#include "tovo/update/UpdateService.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using servertest::TestServer;
using updatetest::readAll;
using updatetest::UpdateKeys;
using updatetest::writeAll;

// Has no slash in front, so it can follow a base address that ends in one. The server options,
// which need a path from the root, put "/" before it.
const QString kRelease = QStringLiteral("prenos/qvt/");

// A release served over HTTP and a program folder with the installed version.
class UpdateFixture
{
public:
    // Without this there would be nothing to compare an upgrade with: later checks expect "old
    // program" in tovo, "old helper" in VrnMail and no readme.txt.
    UpdateFixture() { program.installOldVersion(); }

    QString source(const QString& name) const { return release.source(name); }
    QString served(const QString& name) const { return release.served(name); }
    // May be called again while the server runs. The next check then reads the new tovo.inf, so
    // the version table below needs no restart between its rows.
    bool publish(const QString& version, const QString& key = QString())
    {
        return release.publish(version, key);
    }
    // Starts the web server (again) with `options`, and points install.ini at it.
    bool serve(const QStringList& options = {})
    {
        if (!release.serve(options))
            return false;
        // Overwrites install.ini with the maker's key at every start, so a test that wants another
        // key, address or authority has to write its own install.ini after serve(), not before.
        program.writeInstallIni(infoUrl(), UpdateKeys::get().maker.publicPem);
        return true;
    }
    QString infoUrl() const { return release.infoUrl(); }

    // Loads install.ini anew at each call. A test that rewrites the file must therefore ask for a
    // new service, as one built earlier was made from the earlier settings.
    tovo::UpdateService service() const
    {
        return tovo::UpdateService(
            tovo::InstallSettings::load(program.file(QStringLiteral("install.ini"))),
            program.path());
    }
    // Runs a real check, so publish() and serve() must come first. A failed check is recorded as a
    // test failure but does not stop the test: the caller gets an empty UpdateInfo and has to cope
    // with finding no files in it.
    tovo::UpdateInfo announced()
    {
        const auto found = service().check();
        EXPECT_TRUE(found.ok()) << found.status().message();
        EXPECT_TRUE(found.ok() && found->has_value());
        // Two layers are unwrapped here: the first star opens the result, the second the optional
        // inside it. Both tests before it are needed, since a successful check may still hold no
        // update.
        return found.ok() && found->has_value() ? **found : tovo::UpdateInfo{};
    }
    // The check is done in here, before the caller gets the object. Whatever a test breaks on the
    // server afterwards meets only the download, which then works from the sizes and checksums
    // that were signed earlier.
    tovo::ProgramUpgrade upgrade(const QString& programFile = QStringLiteral("tovo"))
    {
        return tovo::ProgramUpgrade(service(), announced(), {program.path(), programFile});
    }

    updatetest::Release release;
    updatetest::ProgramFolder program;
};

// Stands in for the person at the window: its answers are set beforehand in goOn and
// cancelAtFirstReport, and what the upgrade reports or asks is kept for the test to compare.
struct RecordingOperator final : tovo::UpgradeOperator
{
    void fileProgress(int index, int count, const QString& name, qint64 received,
                      qint64 size) override
    {
        // A published release has three files, tovo, VrnMail and readme.txt, and the count stays
        // three in each report, whichever file is under way.
        EXPECT_EQ(count, 3);
        EXPECT_LE(received, size);
        // Each report replaces the one before, so after a complete download this holds the full
        // size of the file, for example 300000 for VrnMail.
        last[name] = received;
        // One entry per report, not per file: an index repeats as often as its file reports
        // progress, so tests look at the first and last entry and not at the length.
        order.append(index);
        // Cancelling from inside a report makes the request arrive while the download is under
        // way, not before it has begun. Once set, the flag stays set for all later calls of
        // cancelRequested().
        if (cancelAtFirstReport)
            cancel = true;
    }
    bool goOnWithoutFile(const QString& name) override
    {
        // The name is noted before answering, so a test can tell a question answered No from a
        // question that was never asked.
        questions.append(name);
        return goOn;
    }
    bool cancelRequested() const override { return cancel; }

    QMap<QString, qint64> last;
    QList<int> order;
    QStringList questions;
    bool goOn = false;
    bool cancelAtFirstReport = false;
    bool cancel = false;
};

TEST(UpdateCheckOverHttp, AnnouncesOnlyAHigherValidlySignedVersion)
{
    UpdateFixture f;
    ASSERT_TRUE(f.serve());
    const struct
    {
        const char* version;
        bool update;
    } cases[] = {{"3.0.24", true},  {"3.0.23", false},  {"3.0.9", false},    {"3.1", true},
                 {"3.0.24a", true}, {"3.0.22b", false}, {"3.0.23.0", false}, {"10.0", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f.publish(QString::fromUtf8(c.version)));
        const auto found = f.service().check();
        // No newer version is a successful check with an empty optional. A failed check here would
        // mean that the file itself was refused, which must not pass for "no update".
        ASSERT_TRUE(found.ok()) << c.version << ": " << found.status().message();
        EXPECT_EQ(found->has_value(), c.update) << c.version;
        if (found->has_value()) {
            EXPECT_EQ((*found)->version, QString::fromUtf8(c.version));
            EXPECT_EQ((*found)->files.size(), 3);
        }
    }

    // A validly signed file of a higher version that names no file is no update.
    const auto& maker = UpdateKeys::get().maker;
    // Written by hand because publish() lists files. The signature is the maker's and the version
    // is higher, so the lack of files is the only thing left that can make the answer empty.
    writeAll(
        f.served("tovo.inf"),
        updatetest::signedInfo(maker.privatePem, updatetest::infoHead(maker) + "version 3.0.30\n"));
    const auto empty = f.service().check();
    ASSERT_TRUE(empty.ok()) << empty.status().message();
    EXPECT_FALSE(empty->has_value());
}

// In each case the check must report a failure. An answer of "no update" would also be wrong, as
// the user would take the installed version for the newest one.
TEST(UpdateCheckOverHttp, EveryFailureIsAFailedCheck)
{
    UpdateFixture f;
    ASSERT_TRUE(f.publish("3.0.24"));
    // Kept in memory because several cases overwrite or delete the served file. It is also the
    // text from which the badly signed and wrongly dated files are made.
    const QByteArray published = readAll(f.served("tovo.inf"));
    // The published file with other times, signed again by the maker.
    const auto withTimes = [&published](int publishedDays, int expiresDays) {
        const auto& maker = UpdateKeys::get().maker;
        // The times are in days from now: (-31, -1) gives a file that ran out yesterday, and (2,
        // 30) one that is still far from expiry, so that only its publication date can be the
        // reason for refusing it.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The old signature is cut off because it covers the old times. From "version " onwards
        // the text is kept, and a new head goes before it; both words must be present in the
        // published file.
        const QByteArray text = published.left(published.indexOf("signature "));
        const qsizetype body = text.indexOf("version ");
        return updatetest::signedInfo(
            maker.privatePem,
            updatetest::infoHead(maker, now.addDays(publishedDays), now.addDays(expiresDays)) +
                text.mid(body));
    };
    QByteArray badSignature = published;
    // "signature " is 10 characters long, so adding 20 lands on the eleventh character after it,
    // within the signature and not in its label.
    const qsizetype at = badSignature.indexOf("signature ") + 20;
    // The swap changes the character whatever it was: a Q becomes R, anything else becomes Q.
    // Writing a fixed letter would leave the signature intact whenever that letter already stood
    // there.
    badSignature[at] = badSignature[at] == 'Q' ? 'R' : 'Q';

    const struct
    {
        const char* title;
        // Runs after the server has started, because serve() rewrites install.ini and would undo
        // the cases that change it. Faults the server itself must play are given as options at its
        // start instead.
        std::function<void(UpdateFixture&)> arrange;
        QStringList options;
    } cases[] = {
        {"no server", [](UpdateFixture& g) { g.release.server->stop(); }, {}},
        {"no information file", [](UpdateFixture& g) { QFile::remove(g.served("tovo.inf")); }, {}},
        {"error status", {}, {"--status", "/" + kRelease + "tovo.inf=500"}},
        {"connection cut", {}, {"--cut", "/" + kRelease + "tovo.inf"}},
        {"reply too large", {}, {"--huge", "/" + kRelease + "tovo.inf"}},
        {"bad signature",
         [&](UpdateFixture& g) { writeAll(g.served("tovo.inf"), badSignature); },
         {}},
        {"signed by another key",
         [](UpdateFixture& g) { g.publish("3.0.24", UpdateKeys::get().other.privatePem); },
         {}},
        {"expired",
         [&](UpdateFixture& g) { writeAll(g.served("tovo.inf"), withTimes(-31, -1)); },
         {}},
        {"published two days ahead",
         [&](UpdateFixture& g) { writeAll(g.served("tovo.inf"), withTimes(2, 30)); },
         {}},
        {"garbage",
         [](UpdateFixture& g) { writeAll(g.served("tovo.inf"), "\x89PNG\r\n garbage"); },
         {}},
        {"no key configured",
         [](UpdateFixture& g) { g.program.writeInstallIni(g.infoUrl(), QString()); },
         {}},
        {"key of another kind",
         [](UpdateFixture& g) {
             g.program.writeInstallIni(g.infoUrl(), UpdateKeys::get().rsaPublicPem);
         },
         {}},
        {"no address configured",
         [](UpdateFixture& g) { QFile::remove(g.program.file("install.ini")); },
         {}},
    };
    for (const auto& c : cases) {
        // Together with the new start below, this undoes the previous case: the file is whole
        // again, install.ini is valid and the server runs. Otherwise a case could pass because of
        // its predecessor's fault.
        writeAll(f.served("tovo.inf"), published);
        ASSERT_TRUE(f.serve(c.options)) << c.title;
        // The cases that work through server options alone leave this empty, and calling an empty
        // std::function throws.
        if (c.arrange)
            c.arrange(f);
        const auto found = f.service().check();
        EXPECT_FALSE(found.ok()) << c.title;
    }
}

TEST(UpdateCheckOverHttp, AcceptsAFileSignedByAnyKeyOfTheListAndNoOther)
{
    const auto& keys = UpdateKeys::get();
    UpdateFixture f;
    ASSERT_TRUE(f.serve());
    // Signed only with the other key, so the maker's key alone must refuse it. The second setting
    // puts the matching key last, which shows that the search does not end at the first entry of
    // the list.
    ASSERT_TRUE(f.publish("3.0.24", keys.other.privatePem));
    const struct
    {
        QString setting;
        bool accepted;
    } cases[] = {
        {keys.maker.publicPem, false},
        {keys.maker.publicPem + QStringLiteral(";") + keys.other.publicPem, true},
        {keys.other.publicBase64Raw, true},
    };
    for (const auto& c : cases) {
        f.program.writeInstallIni(f.infoUrl(), c.setting);
        const auto found = f.service().check();
        // A refused signature is a failed check, so ok() has to be asked before has_value(). The
        // single result then says whether the version was really offered.
        EXPECT_EQ(found.ok() && found->has_value(), c.accepted) << c.setting.toStdString();
    }
}

TEST(UpdateCheckOverHttp, WorksOverHttpsWithTheInstallationsAuthorityOnly)
{
    const auto& certs = servertest::TestCertificates::get();
    ASSERT_FALSE(certs.caCert.isEmpty());
    UpdateFixture f;
    ASSERT_TRUE(f.publish("3.0.24"));
    ASSERT_TRUE(f.serve({"--cert", certs.serverCert, "--key", certs.serverKey}));
    // Only the scheme changes; the port and path stay those of the running server. An address that
    // already starts with "https:" does not contain "http:" and would be left as it is.
    const QString url = f.infoUrl().replace(QLatin1String("http:"), QLatin1String("https:"));
    for (const auto& [bundle, trusted] :
         {std::pair{certs.caCert, true}, {certs.otherCaCert, false}}) {
        // Address and key are the same in both rounds, so the authority file alone decides. With
        // the other authority the server's certificate cannot be verified and the check has to
        // fail.
        f.program.writeInstallIni(url, UpdateKeys::get().maker.publicBase64Der, bundle);
        const auto found = f.service().check();
        EXPECT_EQ(found.ok() && found->has_value(), trusted) << bundle.toStdString();
    }
}

TEST(UpdateCheckOverHttp, AnUnreachableServerCostsNoMoreThanTheConnectLimit)
{
    UpdateFixture f;
    QString error;
    const auto hole = TestServer::start(QStringLiteral("unreachable_server.py"), {}, &error);
    ASSERT_TRUE(hole) << error.toStdString();
    f.program.writeInstallIni(
        QStringLiteral("http://127.0.0.1:%1/prenos/qvt/tovo.inf").arg(hole->port()),
        UpdateKeys::get().maker.publicPem);
    // One object is kept for the whole test, so the limits compared below are those the check
    // really ran with.
    const tovo::UpdateService service = f.service();
    int pumped = 0;
    QElapsedTimer clock;
    clock.start();
    // The callback is called during the wait, which is how the program's window can stay alive
    // while the check blocks. Here it only counts its calls.
    const auto found = service.check([&pumped] { ++pumped; });
    const qint64 elapsed = clock.elapsed();
    EXPECT_FALSE(found.ok());
    // The connect time-out ends the wait, and the window had its turn all along.
    EXPECT_LT(elapsed, (service.checkLimits.connectSeconds + 2) * 1000);
    // Bounds the limit itself. Without this line a connect limit of a minute would also satisfy
    // the comparison above.
    EXPECT_LE(service.checkLimits.connectSeconds, 5);
    // One call before and one after the wait would not reach this number, so the calls must have
    // come in between.
    EXPECT_GT(pumped, 10);
}

// The file of `info` named `name`; null without one.
const tovo::UpdateFile* fileNamed(const tovo::UpdateInfo& info, const QString& name)
{
    // The pointer leads into info.files, so the caller must keep the UpdateInfo in a variable for
    // as long as it uses the file. Passing announced() directly would leave it dangling.
    const auto file = std::find_if(info.files.begin(), info.files.end(),
                                   [&name](const tovo::UpdateFile& u) { return u.name == name; });
    return file == info.files.end() ? nullptr : &*file;
}

// A file that the server sends one byte a second ends at the download's limits as a
// time-out, whichever limit comes first; the program's own limits have both.
TEST(UpdateDownload, AFileThatDripsEndsAsATimeOut)
{
    UpdateFixture f;
    ASSERT_TRUE(f.publish("3.0.24"));
    // Only VrnMail drips, so the check still runs at full speed. At 300000 bytes the file would
    // take more than three days to arrive, and only a limit can end it.
    ASSERT_TRUE(f.serve({"--drip", "/" + kRelease + "VrnMail"}));
    const tovo::UpdateInfo info = f.announced();
    const tovo::UpdateFile* file = fileNamed(info, QStringLiteral("VrnMail"));
    ASSERT_NE(file, nullptr);
    const tovo::NetworkLimits program = f.service().fileLimits;
    EXPECT_GT(program.connectSeconds, 0);
    EXPECT_GT(program.totalSeconds, 0);
    EXPECT_GT(program.stallSeconds, 0);
    EXPECT_GT(program.lowSpeedBytes, 1); // a byte a second keeps no download going
    tovo::NetworkLimits programShortened = program;
    // Shortens the wait of the test and leaves the program's own speed threshold in place, so it
    // is that threshold which is tried against one byte a second.
    programShortened.stallSeconds = 1;
    // Each of the first two rows lets one limit do the work: the first has 2 seconds in all, the
    // second no overall time but at least 100 bytes a second, which a single byte falls far below.
    const struct
    {
        const char* title;
        tovo::NetworkLimits limits;
    } cases[] = {
        {"overall limit", {.connectSeconds = 2, .totalSeconds = 2}},
        {"low-speed limit",
         {.connectSeconds = 2, .totalSeconds = 0, .stallSeconds = 1, .lowSpeedBytes = 100}},
        {"the program's low-speed limit over a second", programShortened},
    };
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    for (const auto& c : cases) {
        tovo::UpdateService service = f.service();
        // Must be set before download(), on the same object; each round takes a new service so
        // that no limits carry over from the row before.
        service.fileLimits = c.limits;
        const auto result = service.download(*file, staging.filePath("VrnMail.part"));
        EXPECT_EQ(result.outcome, tovo::UpdateService::FileOutcome::Failed) << c.title;
        EXPECT_EQ(result.error.kind, tovo::NetErrorKind::TimedOut) << c.title;
        // The user reads the same sentence whichever limit ended the download, followed by the
        // note that the upgrade was not done.
        EXPECT_EQ(
            tovo::downloadFaultText(result, file->name).toStdString(),
            (QStringLiteral("Strežnik se ni odzval v predpisanem času.") + tovo::kUpgradeNotDone)
                .toStdString())
            << c.title;
    }
}

// An https address that the server redirects to plain http is refused before anything is
// asked there: whoever sits on the line could answer in the maker's place. A redirection
// that stays within https is followed.
TEST(UpdateCheckOverHttps, ARedirectionToPlainHttpIsRefusedBeforeAnyRequestFollowsIt)
{
    const auto& certs = servertest::TestCertificates::get();
    ASSERT_FALSE(certs.caCert.isEmpty());
    UpdateFixture f;
    ASSERT_TRUE(f.publish("3.0.24"));
    ASSERT_TRUE(f.serve()); // the plain server the redirections point at, which logs each request
    const QString plain = QStringLiteral("http://127.0.0.1:%1/").arg(f.release.server->port());
    QDir served = QFileInfo(f.served("tovo.inf")).dir();
    // tovo.inf lies in prenos/qvt below the root of the server, so two steps up give the folder
    // that the second server must serve for the same paths to work.
    ASSERT_TRUE(served.cd("../.."));
    QString error;
    const auto front = TestServer::start(QStringLiteral("https_server.py"),
                                         {"--root",        served.path(),
                                          "--cert",        certs.serverCert,
                                          "--key",         certs.serverKey,
                                          "--redirect-to", "/" + kRelease + "permanent.inf",
                                          "301",           plain + kRelease + "tovo.inf",
                                          "--redirect-to", "/" + kRelease + "found.inf",
                                          "302",           plain + kRelease + "tovo.inf",
                                          "--redirect-to", "/" + kRelease + "within.inf",
                                          "301",           "/" + kRelease + "tovo.inf",
                                          "--redirect-to", "/" + kRelease + "VrnMail",
                                          "302",           plain + kRelease + "VrnMail"},
                                         &error);
    ASSERT_TRUE(front) << error.toStdString();
    const QString https = QStringLiteral("https://127.0.0.1:%1/").arg(front->port()) + kRelease;
    const QString refused =
        QStringLiteral("Strežnik je zahtevo preusmeril na naslov brez varne "
                       "povezave (http); takšni preusmeritvi program ne sledi.");
    // The third address is redirected to a path without scheme or host, which stays on the https
    // server. It shows that the refusal concerns the change to http and not redirections as such.
    const struct
    {
        const char* infoFile;
        bool followed;
    } cases[] = {{"permanent.inf", false}, {"found.inf", false}, {"within.inf", true}};
    for (const auto& c : cases) {
        f.program.writeInstallIni(https + c.infoFile, UpdateKeys::get().maker.publicPem,
                                  certs.caCert);
        const auto found = f.service().check();
        // Stops the test on a mismatch, because the lines after it read either the value or the
        // error message according to this answer.
        ASSERT_EQ(found.ok(), c.followed)
            << c.infoFile << ": " << (found.ok() ? "" : found.status().message());
        if (found.ok())
            EXPECT_TRUE(found->has_value()) << c.infoFile;
        else
            EXPECT_EQ(found.status().message(), refused.toStdString()) << c.infoFile;
    }

    // A file of the update redirected the same way.
    f.program.writeInstallIni(https + "tovo.inf", UpdateKeys::get().maker.publicPem, certs.caCert);
    const tovo::UpdateInfo info = f.announced();
    const tovo::UpdateFile* file = fileNamed(info, QStringLiteral("VrnMail"));
    ASSERT_NE(file, nullptr);
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    const auto result = f.service().download(*file, staging.filePath("VrnMail.part"));
    EXPECT_EQ(result.outcome, tovo::UpdateService::FileOutcome::Failed);
    EXPECT_EQ(result.error.kind, tovo::NetErrorKind::InsecureRedirect);
    EXPECT_EQ(tovo::downloadFaultText(result, file->name).toStdString(),
              (refused + tovo::kUpgradeNotDone).toStdString());

    // Comes last so that it covers the checks and the download together. The refusal messages
    // alone would not prove this: a request could have gone out before the refusal.
    EXPECT_EQ(f.release.requestedPaths(), QStringList()) << "the plain server was asked";
}

TEST(ProgramUpgradeEndToEnd, ReplacesTheFilesRestartsAndTheNewProgramRemovesTheKeptOnes)
{
    UpdateFixture f;
    ASSERT_TRUE(f.publish("3.0.24"));
    ASSERT_TRUE(f.serve());
    const auto before = f.program.snapshot();
    tovo::ProgramUpgrade upgrade = f.upgrade();

    RecordingOperator op;
    const auto downloaded = upgrade.download(op);
    ASSERT_TRUE(downloaded.ok()) << downloaded.message();
    // The names stand in the order of the release, the same order in which the progress reports
    // count from 0 to 2.
    EXPECT_EQ(upgrade.stagedNames(), (QStringList{"tovo", "VrnMail", "readme.txt"}));
    EXPECT_EQ(op.last.value("VrnMail"), 300000);
    EXPECT_EQ(op.last.value("readme.txt"), 14);
    EXPECT_EQ(op.order.first(), 0);
    EXPECT_EQ(op.order.last(), 2);
    // Downloading alone changes nothing that is installed.
    EXPECT_EQ(readAll(f.program.file("tovo")), "old program");
    EXPECT_EQ(readAll(f.program.file("VrnMail")), "old helper");
    EXPECT_FALSE(QFile::exists(f.program.file("readme.txt")));

    // Needs a finished download, since it takes its files from the staging folder and not from the
    // server.
    const auto installed = upgrade.install();
    ASSERT_TRUE(installed.ok()) << installed.message();
    for (const QString name : {"tovo", "VrnMail", "readme.txt"})
        EXPECT_EQ(readAll(f.program.file(name)), readAll(f.source(name))) << name.toStdString();
    // tovo.ini is no part of the release, so the upgrade has to leave the user's settings alone.
    EXPECT_EQ(readAll(f.program.file("tovo.ini")), before.value("tovo.ini"));
    // The replaced files are kept until the new program has started, because a failed restart
    // needs them to put the old version back.
    EXPECT_EQ(readAll(upgrade.stagingFolder() + "old/tovo"), "old program");
    // HTTP carries no file permissions, so the right to execute has to be set by the upgrade;
    // without it the restart could not start the program.
    EXPECT_TRUE(QFile::permissions(f.program.file("tovo")) & QFile::ExeOwner);

    const auto restarted = upgrade.restart({tovo::kAfterUpgradeArgument});
    ASSERT_TRUE(restarted.ok()) << restarted.message();
    // Its note is waited for by its content: a file that exists may not be written yet.
    ASSERT_TRUE(updatetest::waitUntil([&] {
        return readAll(f.program.file("started.txt")) == "/afterupgrade\n";
    })) << readAll(f.program.file("started.txt")).toStdString();
    // There is no waiting here: the staging folder with the kept files must already be gone by the
    // time the note is complete.
    EXPECT_FALSE(QFile::exists(upgrade.stagingFolder()));
}

TEST(ProgramUpgradeFailures, LeaveTheInstalledFilesByteForByteAsTheyWere)
{
    const QString helperPath = "/" + kRelease + "VrnMail";
    const struct
    {
        const char* title;
        // Runs between the check and the download, so the signed size of 300000 and the checksum
        // are already known. The first case keeps that size and changes only the content; the next
        // two are one byte too long and one too short.
        std::function<void(UpdateFixture&)> afterCheck;
        QStringList options;
        bool cancel;
        const char* messagePart; // nullptr: stopped by the operator, no message
        // Only a file the server does not have leads to a question. A lost connection, an error
        // status or a stopped server ends the download without asking, since the other files would
        // be in doubt too.
        bool asked;
    } cases[] = {
        {"checksum differs",
         [](UpdateFixture& g) { writeAll(g.served("VrnMail"), QByteArray(300000, 'x')); },
         {},
         false,
         "se ne ujema",
         false},
        {"file longer than signed",
         [](UpdateFixture& g) { writeAll(g.served("VrnMail"), QByteArray(300001, 'h')); },
         {},
         false,
         "se ne ujema",
         false},
        {"file shorter than signed",
         [](UpdateFixture& g) { writeAll(g.served("VrnMail"), QByteArray(299999, 'h')); },
         {},
         false,
         "se ne ujema",
         false},
        {"file missing, answer No",
         [](UpdateFixture& g) { QFile::remove(g.served("VrnMail")); },
         {},
         false,
         nullptr,
         true},
        {"connection lost", {}, {"--cut", helperPath}, false, "prekinjena", false},
        {"server error", {}, {"--status", helperPath + "=500"}, false, "napaka 500", false},
        {"server gone",
         [](UpdateFixture& g) { g.release.server->stop(); },
         {},
         false,
         "Povezave s strežnikom ni mogoče vzpostaviti.",
         false},
        {"cancelled", {}, {}, true, nullptr, false},
    };
    for (const auto& c : cases) {
        UpdateFixture f;
        ASSERT_TRUE(f.publish("3.0.24"));
        ASSERT_TRUE(f.serve(c.options));
        // Taken after serve(), which writes install.ini; an earlier snapshot would differ for that
        // reason alone.
        const auto before = f.program.snapshot();
        tovo::ProgramUpgrade upgrade = f.upgrade();
        if (c.afterCheck)
            c.afterCheck(f);
        RecordingOperator op;
        op.cancelAtFirstReport = c.cancel;
        const auto downloaded = upgrade.download(op);
        ASSERT_FALSE(downloaded.ok()) << c.title;
        if (c.messagePart)
            EXPECT_NE(downloaded.message().find(c.messagePart), std::string::npos)
                << c.title << ": " << downloaded.message();
        else
            EXPECT_TRUE(downloaded.message().empty()) << c.title;
        // Both the operator's No and a cancellation count as cancelled and carry no message, so
        // the program has nothing to show as an error. Real faults carry a message and do not
        // count as cancelled.
        EXPECT_EQ(downloaded.isCancelled(), c.messagePart == nullptr) << c.title;
        EXPECT_EQ(op.questions, c.asked ? QStringList{"VrnMail"} : QStringList()) << c.title;
        EXPECT_FALSE(upgrade.install().ok()) << c.title; // nothing staged, nothing installed
        EXPECT_EQ(f.program.snapshot(), before) << c.title;
    }
}

TEST(ProgramUpgradeFailures, AMissingFileAnsweredYesLeavesThatOneFileAsItWas)
{
    UpdateFixture f;
    ASSERT_TRUE(f.publish("3.0.24"));
    ASSERT_TRUE(f.serve());
    tovo::ProgramUpgrade upgrade = f.upgrade();
    // Removed only after upgrade() has done its check, so VrnMail is still in the signed list and
    // its absence is noticed during the download.
    QFile::remove(f.served("VrnMail"));
    RecordingOperator op;
    op.goOn = true;
    ASSERT_TRUE(upgrade.download(op).ok());
    EXPECT_EQ(op.questions, QStringList{"VrnMail"});
    ASSERT_TRUE(upgrade.install().ok());
    EXPECT_EQ(readAll(f.program.file("tovo")), readAll(f.source("tovo")));
    // The upgrade may go in without this file, but the installed one must neither be deleted nor
    // emptied for want of a replacement.
    EXPECT_EQ(readAll(f.program.file("VrnMail")), "old helper");
    EXPECT_EQ(readAll(f.program.file("readme.txt")), readAll(f.source("readme.txt")));
}

TEST(ProgramUpgradeFailures, AFailedReplacementOrRestartPutsEveryFileBack)
{
    const struct
    {
        const char* title;
        bool loseStagedFile; // the staged helper disappears before it is installed
        QString programFile; // what the restart starts
    } cases[] = {
        {"replacement fails", true, "tovo"},
        {"program cannot start", false, "absent"},
    };
    for (const auto& c : cases) {
        UpdateFixture f;
        ASSERT_TRUE(f.publish("3.0.24"));
        ASSERT_TRUE(f.serve());
        const auto before = f.program.snapshot();
        tovo::ProgramUpgrade upgrade = f.upgrade(c.programFile);
        RecordingOperator op;
        ASSERT_TRUE(upgrade.download(op).ok()) << c.title;
        // The download has already succeeded at this point, so the loss first shows in install().
        // readme.txt is the last of the staged names.
        if (c.loseStagedFile)
            QFile::remove(upgrade.stagingFolder() + "new/readme.txt");
        auto status = upgrade.install();
        // The restart is tried only after a successful installation. Otherwise status keeps the
        // error of install(), so the expectations below hold for whichever step failed.
        if (status)
            status = upgrade.restart({tovo::kAfterUpgradeArgument});
        EXPECT_FALSE(status.ok()) << c.title;
        EXPECT_FALSE(status.message().empty()) << c.title;
        // In the second case the new files were already in place when the start of "absent"
        // failed, so restart() itself has to bring the old ones back.
        EXPECT_EQ(f.program.snapshot(), before) << c.title;
    }
}

} // namespace
