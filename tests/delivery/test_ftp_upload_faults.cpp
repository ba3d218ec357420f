// The upload when the line or the server fails: which faults are tried again, a store
// continued after a cut, the final name that never holds a part of an archive, renames
// that the server refuses or never answers, and server-side checksums. Real pyftpdlib
// servers on 127.0.0.1 make the faults on purpose; the waits between tries are recorded,
// not spent.

#include "ftp_upload_fixture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace uploadtest;

namespace {

// A new archive is stored under this name first and gets the name kRemote by a rename, so the
// tests look for both names in the folder and in the server's log.
const QString kPart = kRemote + QStringLiteral(".part");
// %1 takes the name of the checksum kind, such as SHA-256. The text is expected when the second
// store of an archive also gives a different checksum.
const QString kChecksumDiffers = QStringLiteral(
    "Kontrolna vsota arhiva na strežniku (%1) se tudi po ponovnem prenosu ne ujema z arhivom na "
    "tem računalniku.");

// The offsets of the continued stores in the server's log.
QList<qint64> restarts(const QString& log)
{
    QList<qint64> offsets;
    // With MultilineOption ^ and $ match at every line of the log and not just at its two ends. A
    // line "REST 150000" yields the offset 150000, in the order in which the server logged them.
    const QRegularExpression rest(QStringLiteral("^REST (\\d+)$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = rest.globalMatch(log); it.hasNext();)
        offsets << it.next().captured(1).toLongLong();
    return offsets;
}

// One fault and what the upload must make of it. The cases are written as positional lists, so the
// order of the fields matters, and a case must spell out all fields before the last one it sets:
// BusyOnEveryTry names five flags that way to reach its reason.
struct FaultCase
{
    // Becomes a part of the test's name, so it may hold letters, digits and underscores only and
    // must be unique within the suite.
    const char* name;
    QStringList ftp; // the server's options
    int tries;       // connections tried
    bool confirmed;
    bool errorReport = false; // a failed Result (the run's general error report)
    bool usedUp = false;      // the tries ran out on a fault that may pass
    bool wrongPassword = false;
    bool serviceFolder = true; // the service folder exists
    bool serverStopped = false;
    // The line shown before "Konec prepisovanja..." when nothing was confirmed and no
    // message told why; empty: no such line.
    QString reason = QString();
};

class Fault : public FtpUploadTest, public testing::WithParamInterface<FaultCase>
{
};

// An upload ends in one of three ways: a failed Result, an ok Result holding false, or an ok
// Result holding true. The test runs one upload against the fault of the case, tells these ends
// apart, and then compares the tries, the waits, what the operator was shown and what is left in
// the service folder.
TEST_P(Fault, IsTriedAgainOnlyWhenItMayPass)
{
    const FaultCase& c = GetParam();
    if (c.serviceFolder)
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = c.ftp;
    if (c.wrongPassword)
        options.password = QStringLiteral("napacno-geslo");
    startServers(options);
    // The server is started as in the other cases and stopped before the upload, so that every
    // connection is refused and all three tries are spent.
    if (c.serverStopped)
        ftp->stop();
    // A server that stops answering is given up after this long without a reply.
    limits.stallSeconds = 5;
    const auto result = upload();

    EXPECT_EQ(outcome.tries, c.tries);
    EXPECT_EQ(outcome.retriesUsedUp, c.usedUp);
    EXPECT_EQ(result.ok(), !c.errorReport) << result.status().message();
    // The value is read only after ok() holds, because a failed Result has none to compare. A
    // failed Result thus counts as not confirmed.
    EXPECT_EQ(result.ok() && *result, c.confirmed);
    // "Prijava ... ni uspela" is said of a refused login alone; a server that cannot be
    // reached is a fault of the line, which may pass.
    if (!result.ok()) {
        const std::string& text = result.status().message();
        // The comparison works in both directions: the wrong password must give LoginRefused, and
        // the other failed cases, a stopped server and an untrusted certificate, must not.
        EXPECT_EQ(result.status().kind() == platform::Status::Kind::LoginRefused, c.wrongPassword)
            << text;
        // rfind with position 0 looks at the start of the text alone, so this asks whether the
        // message begins with the word and not whether it holds it somewhere.
        EXPECT_EQ(text.rfind("Prijava", 0) == 0, c.wrongPassword) << text;
        if (c.serverStopped) {
            EXPECT_EQ(result.status().kind(), platform::Status::Kind::Network) << text;
            EXPECT_EQ(text.rfind("Strežnika FTP ni bilo mogoče doseči.", 0), 0u) << text;
        }
    }
    // Each retry was announced with its wait: 5 s before the second try, 20 s before the third.
    EXPECT_EQ(op.retries.size(), c.tries - 1) << op.retries.join('\n').toStdString();
    // The first tries - 1 waits are expected: three tries give 5 and 20, two tries give 5, and a
    // single try gives an empty list.
    EXPECT_EQ(waits, QList<double>({5.0, 20.0}).mid(0, c.tries - 1));
    for (int k = 0; k < op.retries.size(); ++k) {
        // The announcement names the try that is about to start. For k = 0 it ends with "Ponovni
        // poskus 2 od 3 čez 5 s ...", for k = 1 with "Ponovni poskus 3 od 3 čez 20 s ...". The
        // text before that depends on the fault and is not compared here.
        EXPECT_TRUE(op.retries[k].endsWith(
            QStringLiteral(" Ponovni poskus %1 od 3 čez %2 s ...").arg(k + 2).arg(k == 0 ? 5 : 20)))
            << op.retries[k].toStdString();
    }
    EXPECT_EQ(outcome.reason.toStdString(), c.reason.toStdString());
    if (!c.reason.isEmpty()) {
        const qsizetype at = op.lines.indexOf(c.reason);
        // A missing line gives -1, and at + 1 would then point to the first line shown, so the
        // test stops here. Past the end of the list value() returns an empty string, which fails
        // the comparison without a crash.
        ASSERT_GE(at, 0) << op.everything().toStdString();
        EXPECT_EQ(op.lines.value(at + 1), QStringLiteral("Konec prepisovanja..."));
    }
    // Every upload that was not confirmed says why: in the line, in a message or in the
    // general error report.
    if (!c.confirmed) {
        EXPECT_TRUE(!c.reason.isEmpty() || !op.messages.isEmpty() || c.errorReport);
    }
    if (c.confirmed) {
        EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    } else if (c.serviceFolder) {
        // After an upload that was not confirmed neither name may be left behind. Without a
        // service folder there is no place to look, so that case is left out.
        EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kRemote)));
        EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
    }
}

// The count at the end of a fault decides the expected tries. One 451 spoils the first try and the
// second succeeds, while nine of them outlast all three tries and the upload gives up with usedUp
// set. Refusals that a repeat would not change, such as 530, 553, a missing folder or an untrusted
// certificate, end after one try.
INSTANTIATE_TEST_SUITE_P(
    Upload, Fault,
    testing::Values(FaultCase{"TooManyUsersAtTheGreeting", {"--refuse-greeting", "1"}, 2, true},
                    FaultCase{"NoDataConnection425", {"--answer", "STOR:425:1"}, 2, true},
                    FaultCase{"DataConnectionClosed426", {"--answer", "STOR:426:1"}, 2, true},
                    FaultCase{"LocalErrorOfTheServer451", {"--answer", "STOR:451:1"}, 2, true},
                    FaultCase{"ConnectionReset", {"--reset-at", "STOR:1"}, 2, true},
                    FaultCase{"ServerSilentForAWhile", {"--silent-at", "MLSD:1"}, 2, true},
                    FaultCase{"BusyOnEveryTry",
                              {"--answer", "STOR:451:9"},
                              3,
                              false,
                              false,
                              true,
                              false,
                              true,
                              false,
                              "Prenos ni uspel v nobenem od 3 poskusov. Strežnik začasno ni mogel "
                              "opraviti ukaza (odgovor 451)."},
                    FaultCase{"UnreachableOnEveryTry", {}, 3, false, true, true, false, true, true},
                    FaultCase{"LoginRefused530", {}, 1, false, true, false, true},
                    FaultCase{"MissingServiceFolder", {}, 1, false, false, false, false, false},
                    FaultCase{"UntrustedCertificate",
                              {"--tls", "offer", "--cert", TestCertificates::get().otherServerCert},
                              1,
                              false,
                              true},
                    FaultCase{"NameRefused553",
                              {"--answer", "STOR:553:9"},
                              1,
                              false,
                              false,
                              false,
                              false,
                              true,
                              false,
                              "Prenos arhiva na strežnik FTP ni uspel: Strežnik je zavrnil "
                              "shranjevanje datoteke."}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Two stores are cut, so the third of the three tries must finish the file. The offsets sent with
// REST show that the later tries went on from the part and did not begin again.
TEST_F(FtpUploadTest, ACutStoreIsContinuedWhereItStoppedAndTheArchiveArrivesWhole)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--cut-stores", "2", "--cut-at", "150000"};
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(outcome.tries, 3);
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
    // The second and third tries continue the part that the try before left.
    const QList<qint64> offsets = restarts(serverLog());
    // Both offsets are read by index below, so a different number of them has to stop the test
    // here.
    ASSERT_EQ(offsets.size(), 2) << serverLog().toStdString();
    // The connection is cut once 150000 bytes have been taken, so the part on the server is at
    // least that long when the second try asks where to go on.
    EXPECT_GE(offsets[0], 150000);
    EXPECT_GT(offsets[1], offsets[0]);
    // 300 * 1024 is 307200. Together with the line above, the second offset must lie past the
    // first and still below this value, so the second try added to the part without completing it.
    EXPECT_LT(offsets[1], 300 * 1024);
}

TEST_F(FtpUploadTest, APartThatAnEarlierRunLeftIsStoredOverFromTheStart)
{
    // These 1000 bytes are not the beginning of this archive. Continuing them with REST 1000 would
    // leave them at the front of the final file, so a part may be continued only by the run that
    // stored it.
    ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/" + kPart), QByteArray(1000, 'p')));
    startServers();
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
    EXPECT_TRUE(restarts(serverLog()).isEmpty()) << serverLog().toStdString();
}

// Watches the service folder from another thread, as the service would, and notes any
// moment at which the final name holds something other than a whole archive.
class FolderWatcher
{
public:
    // The thread starts inside the constructor, so watching has begun, or is about to, when the
    // constructor returns. The sizes in allowedSizes are the only ones the file may ever have.
    FolderWatcher(const QString& finalPath, QList<qint64> allowedSizes)
        : m_path(finalPath), m_allowed(std::move(allowedSizes)), m_thread([this] { watch(); })
    {
    }
    // Joins the thread also when a failed ASSERT leaves the test before its own call of stop().
    // Destroying a std::thread that is still joinable would end the whole program.
    ~FolderWatcher() { stop(); }

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing more.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The answer is final only after stop(), since until then the thread may still find a bad
    // size.
    qint64 badSize() const { return m_bad; } // -1: never seen

private:
    void watch()
    {
        while (!m_stop) {
            // A QFileInfo keeps what it has read from the disk, so each round makes a new one. A
            // single object would go on reporting the size it saw first.
            const QFileInfo info(m_path);
            // A missing file is allowed and is not noted. A size outside the list is kept in m_bad
            // even if the file is whole again a moment later; a further bad size replaces it.
            if (info.exists() && !m_allowed.contains(info.size()))
                m_bad = info.size();
            std::this_thread::yield();
        }
    }

    QString m_path;
    // Set before the thread starts and not changed afterwards, so, like m_path, it can be read by
    // the thread without a lock.
    QList<qint64> m_allowed;
    // The stop flag and the bad size pass between the test's thread and the watching thread, hence
    // the atomics.
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_bad{-1};
    // Must stay the last member. Members are initialised in the order of their declaration, and
    // watch() uses all the others as soon as the thread runs.
    std::thread m_thread;
};

struct FinalNameCase
{
    const char* name;
    // How many stores the server cuts: with 1 the second try can finish, with 99 none of the three
    // tries can.
    int cutStores;
    bool delivered;
};

class FinalName : public FtpUploadTest, public testing::WithParamInterface<FinalNameCase>
{
};

// An earlier archive already bears the final name while a new one is uploaded with cuts. The
// watcher checks the name during the upload; the file, the part and the server's log are checked
// after it.
TEST_P(FinalName, HoldsTheEarlierArchiveOrTheWholeNewOneAndNothingElse)
{
    const FinalNameCase& c = GetParam();
    // A large archive, and an earlier complete one under the final name.
    QByteArray bytes(4 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    ASSERT_TRUE(writeFile(archive, bytes));
    // The watcher judges by size, so the two archives need different ones: 1048576 bytes for the
    // earlier and 4194304 for the new.
    const QByteArray earlier(1024 * 1024, 'e');
    ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/" + kRemote), earlier));
    ServerOptions options;
    // The cut at 2000000 bytes falls between the sizes of the two archives, so a part stored under
    // the final name would show a size the watcher does not allow.
    options.ftp = QStringList{"--cut-stores", QString::number(c.cutStores), "--cut-at", "2000000"};
    startServers(options);

    // Created after the earlier archive is in place and just before the upload, so that the
    // preparation of the test is not watched.
    FolderWatcher watcher(dir.filePath("ftp/SERVIS1/" + kRemote), {earlier.size(), bytes.size()});
    const auto result = upload();
    watcher.stop();

    ASSERT_TRUE(result.ok()) << result.status().message();
    // Cuts on every try give an ok Result holding false and not a failed one.
    EXPECT_EQ(*result, c.delivered);
    EXPECT_EQ(watcher.badSize(), -1);
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), c.delivered ? bytes : earlier);
    // The part is removed after the last cut: the server could still be reached for it.
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
    const QString log = serverLog();
    // The line break in the pattern matters: kPart begins with kRemote, so without it the allowed
    // "STOR" of the part would match as well.
    EXPECT_FALSE(log.contains("STOR " + kRemote + "\n"));
    EXPECT_EQ(log.contains("RNTO " + kRemote + "\n"), c.delivered);
    EXPECT_EQ(log.contains("DELE " + kPart + "\n"), !c.delivered);
}

INSTANTIATE_TEST_SUITE_P(Upload, FinalName,
                         testing::Values(FinalNameCase{"CutOnceThenWhole", 1, true},
                                         FinalNameCase{"CutOnEveryTry", 99, false}),
                         [](const testing::TestParamInfo<FinalNameCase>& info) {
                             return std::string(info.param.name);
                         });

// The expected order within a single try is: store the part, rename it and be refused, delete the
// earlier file, rename again. Deleting any sooner would leave the folder without a whole archive
// if the store failed.
TEST_F(FtpUploadTest, AServerThatWillNotRenameOntoAFileGetsItDeletedOnceTheNewOneIsWhole)
{
    const QByteArray earlier(1000, 'e');
    ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/" + kRemote), earlier));
    ServerOptions options;
    options.ftp = QStringList{"--refuse-rename-onto-existing"};
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(outcome.tries, 1);
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    const QString log = serverLog();
    const qsizetype stored = log.indexOf("STOR " + kPart + "\n");
    const qsizetype deleted = log.indexOf("DELE " + kRemote + "\n");
    // The first RNTO is the refused one and comes before the deletion, so the position of the last
    // is taken.
    const qsizetype renamed = log.lastIndexOf("RNTO " + kRemote + "\n");
    // Without the STOR line stored would be -1, and the comparison below would pass for a deletion
    // at any position.
    ASSERT_GE(stored, 0) << log.toStdString();
    EXPECT_GT(deleted, stored);
    EXPECT_GT(renamed, deleted);
    EXPECT_EQ(log.count("RNTO "), 2);
}

// The server has carried out the rename, but the client never hears of it. The second try must
// find the whole archive under its final name and accept it, so the log holds one store and one
// rename in spite of two tries.
TEST_F(FtpUploadTest, ARenameWhoseReplyWasLostIsRecognisedByTheNextTry)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--lose-rename-reply", "1"};
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(outcome.tries, 2);
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    const QString log = serverLog();
    EXPECT_EQ(log.count("STOR "), 1) << log.toStdString();
    EXPECT_EQ(log.count("RNTO "), 1);
}

// The checksum commands a server offers, how often it answers wrongly, and what the upload must
// choose and conclude from that.
struct ChecksumCase
{
    const char* name;
    const char* offered; // --checksums
    int lies;            // checksums of other bytes, the first ones
    bool confirmed;
    std::optional<tovo::ChecksumKind> checksum; // that confirmed it; nothing: the listing alone
    const char* asked;                          // the command asked for, as logged
    int stores;
};

class Checksum : public FtpUploadTest, public testing::WithParamInterface<ChecksumCase>
{
};

// After the store the server is asked for the checksum of the part. A match allows the rename; a
// mismatch leads to one more store, and a second mismatch ends the upload without a rename.
TEST_P(Checksum, ConfirmsThePartBeforeTheRename)
{
    const ChecksumCase& c = GetParam();
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--checksums", c.offered, "--checksum-lies", QString::number(c.lies)};
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_EQ(*result, c.confirmed);
    if (c.confirmed) {
        EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Listing, c.checksum));
    } else {
        EXPECT_FALSE(outcome.confirmed);
    }
    const QString log = serverLog();
    EXPECT_EQ(log.count("STOR " + kPart), c.stores) << log.toStdString();
    if (*c.asked) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.asked) + " " + kPart + "\n"))
            << log.toStdString();
    }
    if (c.confirmed) {
        EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
        if (*c.asked) {
            // The optional is read only here, for a confirmed case that asked for a checksum.
            // NoneOffered is confirmed too, but its checksum is empty and must not be
            // dereferenced.
            EXPECT_TRUE(op.lines.contains(
                QStringLiteral("Arhiv je na strežniku, preverjeno z %1.")
                    .arg(QString::fromLatin1(tovo::checksumKindName(*c.checksum)))))
                << op.lines.join('\n').toStdString();
        }
        EXPECT_TRUE(op.messages.isEmpty());
    } else {
        // AlwaysLies is the one case that comes here, and it uses XSHA256, hence the fixed name. A
        // new unconfirmed case with another kind of checksum would need its own name in this text.
        EXPECT_EQ(op.messages, QStringList{kChecksumDiffers.arg("SHA-256")});
        // Neither the part nor the final name may remain once both stores were found to differ.
        EXPECT_EQ(QDir(dir.filePath("ftp/SERVIS1")).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(log.contains("RNTO"));
    }
}

// One lie costs a second store, which is then confirmed. With 99 lies there are still two stores
// and not three, because a mismatch is answered by a single repeat. Where XCRC and HASH are both
// offered, HASH is expected.
INSTANTIATE_TEST_SUITE_P(
    Upload, Checksum,
    testing::Values(
        ChecksumCase{"HashSha256", "HASH", 0, true, tovo::ChecksumKind::Sha256, "HASH", 1},
        ChecksumCase{"HashChosenOverCrc", "XCRC,HASH", 0, true, tovo::ChecksumKind::Sha256, "HASH",
                     1},
        ChecksumCase{"Xsha256", "XSHA256", 0, true, tovo::ChecksumKind::Sha256, "XSHA256", 1},
        ChecksumCase{"Xmd5", "XMD5", 0, true, tovo::ChecksumKind::Md5, "XMD5", 1},
        ChecksumCase{"Xcrc", "XCRC", 0, true, tovo::ChecksumKind::Crc32, "XCRC", 1},
        ChecksumCase{"LiesOnceThenStoredAgain", "HASH", 1, true, tovo::ChecksumKind::Sha256, "HASH",
                     2},
        ChecksumCase{"AlwaysLies", "XSHA256", 99, false, std::nullopt, "XSHA256", 2},
        ChecksumCase{"NoneOffered", "", 0, true, std::nullopt, "", 1}),
    [](const testing::TestParamInfo<ChecksumCase>& info) { return std::string(info.param.name); });

// The SHA-256 the run made of the archive after packing is what the server's is compared
// with: the archive is not read once more, and a digest of other bytes is a mismatch.
TEST_F(FtpUploadTest, TheRunsSha256OfTheArchiveIsComparedWithTheServers)
{
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest is written as 64 hex digits, the same length as the wrong digest of 64 times 'a'
    // below, so the second case differs in value and not in form.
    const QByteArray right =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    const struct
    {
        QByteArray known;
        bool confirmed;
        int stores;
    } cases[] = {{right, true, 1}, {QByteArray(64, 'a'), false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.known.constData());
        // Both cases share one temporary folder. A file left under the final name or old STOR
        // lines in the log would change what the second case sees and counts.
        QDir(dir.filePath("ftp")).removeRecursively();
        QFile::remove(dir.filePath("ftp.log")); // the case before's
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
        ServerOptions options;
        options.ftp = QStringList{"--checksums", "HASH"};
        startServers(options);
        archiveSha256 = c.known;
        const auto result = upload();
        ASSERT_TRUE(result.ok()) << result.status().message();
        // For the wrong digest the server's checksum is right and the known one is not, yet the
        // result must be the same as for a lying server: two stores and no confirmation.
        EXPECT_EQ(*result, c.confirmed);
        EXPECT_EQ(serverLog().count("STOR " + kPart), c.stores) << serverLog().toStdString();
    }
}

struct WithoutMlsdCase
{
    const char* name;
    QStringList ftp;
    bool serviceFolder;
    std::optional<tovo::NameSeenBy> seenBy; // nothing: the missing-folder message
};

class WithoutMlsd : public FtpUploadTest, public testing::WithParamInterface<WithoutMlsdCase>
{
};

// Without MLSD the upload needs other ways to learn whether the folder exists and whether the file
// arrived. seenBy says which way must have confirmed the name; where it is empty, the upload must
// stop before any store.
TEST_P(WithoutMlsd, ChecksTheFolderByChangingIntoItAndTheFileBySize)
{
    const WithoutMlsdCase& c = GetParam();
    if (c.serviceFolder)
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--no-mlsd"} + c.ftp;
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    const QString log = serverLog();
    EXPECT_FALSE(log.contains("MLSD")) << log.toStdString();
    if (c.seenBy) {
        EXPECT_TRUE(confirmedAs(*c.seenBy));
    } else {
        EXPECT_FALSE(outcome.confirmed);
    }
    if (c.seenBy) {
        EXPECT_TRUE(*result);
        EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
        EXPECT_TRUE(op.messages.isEmpty());
    } else {
        EXPECT_FALSE(*result);
        EXPECT_EQ(op.messages, QStringList{QStringLiteral(
                                   "Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.")});
        // The folder is checked before the transfer, so a missing one must not cost a store.
        EXPECT_FALSE(log.contains("STOR"));
    }
}

// SIZE is the expected way where the server answers it. When every SIZE is refused with 502, the
// name list has to confirm the file instead.
INSTANTIATE_TEST_SUITE_P(
    Upload, WithoutMlsd,
    testing::Values(WithoutMlsdCase{"ConfirmedBySize", {}, true, tovo::NameSeenBy::Size},
                    WithoutMlsdCase{"NoSizeEitherConfirmedByName",
                                    {"--answer", "SIZE:502:99"},
                                    true,
                                    tovo::NameSeenBy::NameList},
                    // A server that lists no folder without a name (Twisted's): each file
                    // the upload needs is asked for by SIZE.
                    WithoutMlsdCase{"NameListNeedsAnArgumentConfirmedBySize",
                                    {"--nlst-needs-argument"},
                                    true,
                                    tovo::NameSeenBy::Size},
                    WithoutMlsdCase{"MissingServiceFolder", {}, false, std::nullopt},
                    WithoutMlsdCase{"NameListNeedsAnArgumentMissingServiceFolder",
                                    {"--nlst-needs-argument"},
                                    false,
                                    std::nullopt}),
    [](const testing::TestParamInfo<WithoutMlsdCase>& info) {
        return std::string(info.param.name);
    });

// Without a name list the notification address file is found by its size all the same.
TEST_F(FtpUploadTest, ANameListThatNeedsAnArgumentStillFindsTheAddressFile)
{
    // The file ends with a line break, but the address is expected without it.
    ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/SERVIS1.mail"), "racunovodja@servis.si\r\n"));
    ServerOptions options;
    options.ftp = QStringList{"--no-mlsd", "--nlst-needs-argument"};
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result) << op.everything().toStdString();
    EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Size));
    EXPECT_EQ(notificationAddress, QStringLiteral("racunovodja@servis.si"));
    // The log must show that the address file was asked for by its own name, as no listing could
    // have revealed it.
    EXPECT_TRUE(serverLog().contains("SIZE SERVIS1.mail")) << serverLog().toStdString();
}

} // namespace
