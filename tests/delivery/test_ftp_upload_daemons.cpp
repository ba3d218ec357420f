// The upload against two FTP servers that nobody on the team wrote, from Debian's packages
// and started by the test on 127.0.0.1 with their own configuration: ProFTPD with mod_digest
// (HASH with SHA-256, REST STREAM, MLST), vsftpd (no MLSD) and GNU inetutils ftpd (no MLSD,
// and an empty folder's name list refused with 550).

#include "ftp_upload_fixture.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>

using namespace uploadtest;

namespace {

// The temporary name the archive is sent under. The tests look for it on disk, where it should
// normally be gone at the end, and in the servers' command logs.
const QString kPart = kRemote + QStringLiteral(".part");

// Records the operator's view and, once the server's part of the archive holds `cutAt`
// bytes, ends the server's process for this connection, as a line that drops would.
class CuttingRecorder : public RecordingRunOperator
{
public:
    // Progress reports serve as the hook, as they arrive in the middle of the transfer. The base
    // class is called first, so the recorded view stays complete even for the call that cuts the
    // connection.
    void setBarPosition(int bar, qint64 position) override
    {
        RecordingRunOperator::setBarPosition(bar, position);
        // Measures the file on the server's disk and not the reported position, which can run
        // ahead of what the server has stored. With cuts at 0 the file is not looked at.
        if (cuts > 0 && QFileInfo(partPath).size() >= cutAt) {
            // Ends the child processes and leaves the main one running, so that the next try finds
            // a server to connect to. SIGKILL cannot be caught, which keeps the child from tidying
            // up the part.
            for (const qint64 child : servertest::childProcesses(serverPid))
                ::kill(static_cast<pid_t>(child), SIGKILL);
            --cuts;
        }
    }

    QString partPath;
    qint64 cutAt = 0;
    qint64 serverPid = 0;
    // Cuts still to be made. It reaches 0 after the planned number, and from then on the object is
    // a plain recorder that lets the next try finish.
    int cuts = 0;
};

// Swaps the fixture's own FTP server for a daemon and leaves the rest as it is: the account
// service names the daemon's address, and upload() runs unchanged.
class FtpDaemonUpload : public FtpUploadTest
{
protected:
    // The ASSERT inside leaves just this function and not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. Otherwise they would go on without a server.
    void startDaemon(bool proftpd, const QString& moreConfig = QString())
    {
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
        QDir().mkpath(dir.filePath("daemon"));
        QString error;
        daemon = proftpd ? servertest::startProftpd(dir.filePath("daemon"), dir.filePath("ftp"),
                                                    &error, moreConfig)
                         : servertest::startVsftpd(dir.filePath("daemon"), dir.filePath("ftp"),
                                                   &error, moreConfig);
        ASSERT_TRUE(daemon.server) << error.toStdString();
        // Comes after the daemon's start, which supplies the values. The account reads
        // host;user;password;port; with %1 and %2 filled by the first arg() and %3 by the second.
        startAccountService(QStringLiteral("127.0.0.1;%1;%2;%3;")
                                .arg(daemon.user, daemon.password)
                                .arg(daemon.server->port()));
    }

    // Reads the log afresh on each call. The format depends on the daemon: the tests look for bare
    // lines from ProFTPD and for commands in double quotes from vsftpd.
    QString commands() const { return QString::fromUtf8(readFile(daemon.commandLog)); }

    // Kept as a member so that the server outlives startDaemon and runs for the rest of the test.
    servertest::FtpDaemon daemon;
};

TEST_F(FtpDaemonUpload, ProftpdConfirmsThePartBySha256ThroughHash)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(true));
    const auto result = upload("off");
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result) << op.everything().toStdString();
    EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Listing, tovo::ChecksumKind::Sha256));
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
    const QString log = commands();
    EXPECT_TRUE(log.contains("OPTS HASH SHA-256\n")) << log.toStdString();
    // The checksum is asked for under the .part name, so the content is confirmed before the file
    // gets its final name.
    EXPECT_TRUE(log.contains("HASH " + kPart + "\n")) << log.toStdString();
    EXPECT_TRUE(op.lines.contains(QStringLiteral("Arhiv je na strežniku, preverjeno z SHA-256.")));
}

TEST_F(FtpDaemonUpload, ProftpdContinuesAPartAfterTheConnectionDropped)
{
    // Large enough that the upload is surely under way when the server's part holds 1 MB.
    QByteArray bytes(8 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. Random content also exposes a part
    // continued at the wrong offset, which a repeating pattern could hide.
    QRandomGenerator generator(3);
    for (char& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    ASSERT_TRUE(writeFile(archive, bytes));
    ASSERT_NO_FATAL_FAILURE(startDaemon(true));
    CuttingRecorder cutter;
    cutter.partPath = dir.filePath("ftp/SERVIS1/" + kPart);
    cutter.cutAt = 1024 * 1024;
    cutter.serverPid = daemon.server->pid();
    cutter.cuts = 1;

    // The cutter takes the place of op here, so the operator's view has to be read from it.
    const auto result = uploadThrough(cutter, "off");
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result) << cutter.everything().toStdString();
    // Shows that the cut really took place and that the upload did not simply finish first.
    EXPECT_EQ(cutter.cuts, 0);
    EXPECT_EQ(outcome.tries, 2);
    EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Listing, tovo::ChecksumKind::Sha256));
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), bytes);
    // The second try continued from what the server had kept.
    const QString log = commands();
    // MultilineOption lets ^ and $ match at each line of the log instead of just at its two ends.
    const QRegularExpression rest(QStringLiteral("^REST (\\d+)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rest.match(log);
    ASSERT_TRUE(match.hasMatch()) << log.toStdString();
    // The cut came when the part held at least 1048576 bytes, so the offset cannot be lower, and
    // it must stay below the full 8388608. A start from zero would fail here.
    EXPECT_GE(match.captured(1).toLongLong(), 1024 * 1024);
    EXPECT_LT(match.captured(1).toLongLong(), bytes.size());
}

TEST_F(FtpDaemonUpload, VsftpdWithoutMlsdIsConfirmedBySize)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(false));
    const auto result = upload("off");
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result) << op.everything().toStdString() << commands().toStdString();
    // No checksum kind is given: without a usable listing or hash, the server's answer to SIZE is
    // what confirms the archive.
    EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Size));
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
    const QString log = commands();
    EXPECT_TRUE(log.contains("\"SIZE " + kPart + "\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("MLSD"));
}

// inetutils ftpd answers the name list of an empty folder with "550 No files found.": the
// folder is empty, and the archive, once stored, is confirmed by its size.
TEST_F(FtpDaemonUpload, InetutilsFtpdTakesTheArchiveIntoAnEmptyFolder)
{
    const struct
    {
        const char* title;
        QByteArray addressFile; // empty: none
        QString address;
    } cases[] = {{"Empty", "", QString()},
                 {"WithAddressFile", "racunovodja@servis.si\n", "racunovodja@servis.si"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Clears what the previous round stored. Otherwise the second round would start with an
        // archive already in the folder.
        QDir(dir.filePath("ftp")).removeRecursively();
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
        // The address file also changes the listing: with it the folder is not empty, so the two
        // rounds cover both of the server's answers to the name list.
        if (!c.addressFile.isEmpty()) {
            ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/SERVIS1.mail"), c.addressFile));
        }
        QDir().mkpath(dir.filePath("daemon"));
        QString error;
        daemon =
            servertest::startInetutilsFtpd(dir.filePath("daemon"), dir.filePath("ftp"), &error);
        ASSERT_TRUE(daemon.server) << error.toStdString();
        startAccountService(QStringLiteral("127.0.0.1;%1;%2;%3;")
                                .arg(daemon.user, daemon.password)
                                .arg(daemon.server->port()));
        // Without this an address from an earlier round could pass for one read in this round.
        notificationAddress.clear();
        const auto result = upload("off");
        ASSERT_TRUE(result.ok()) << result.status().message();
        EXPECT_TRUE(*result) << op.everything().toStdString();
        EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Size));
        EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
        EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)));
        EXPECT_EQ(notificationAddress, c.address);
        EXPECT_TRUE(op.messages.isEmpty()) << op.messages.join('\n').toStdString();
        // A new recorder for the next round, as lines and messages would otherwise pile up.
        op = RecordingRunOperator();
    }
}

TEST_F(FtpDaemonUpload, VsftpdTellsAMissingServiceFolder)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(false));
    // startDaemon makes the folder, so it is taken away again while the server is running.
    QDir(dir.filePath("ftp/SERVIS1")).removeRecursively();
    const auto result = upload("off");
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_FALSE(*result);
    EXPECT_EQ(op.messages, QStringList{QStringLiteral(
                               "Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.")});
}

// Accounts that may store files but neither rename them nor, on some, delete them: the
// archive is stored under its final name once the rename of the part is refused, confirmed
// there, and the part removed where the server allows it.
struct NoRenameCase
{
    const char* name;
    enum
    {
        Pyftpdlib,
        Proftpd,
        Vsftpd
    } server;
    QString setting; // pyftpdlib's rights, or the daemon's added configuration
    // Drives two checks that must agree: whether the part is still on disk, and whether the
    // operator is told that it stays there.
    bool partRemovable;
    tovo::NameSeenBy seenBy;
};

class NoRename : public FtpDaemonUpload, public testing::WithParamInterface<NoRenameCase>
{
};

TEST_P(NoRename, TheArchiveIsStoredUnderItsFinalNameAndTheRecordSaysSo)
{
    const NoRenameCase& c = GetParam();
    if (c.server == NoRenameCase::Pyftpdlib) {
        QDir().mkpath(dir.filePath("ftp/SERVIS1"));
        ServerOptions options;
        options.ftp = QStringList{"--perm", c.setting};
        ASSERT_NO_FATAL_FAILURE(startServers(options));
    } else {
        ASSERT_NO_FATAL_FAILURE(startDaemon(c.server == NoRenameCase::Proftpd, c.setting));
    }
    const auto result = upload("off");
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result) << op.everything().toStdString();
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_TRUE(outcome.confirmed);
    EXPECT_TRUE(outcome.confirmation.storedDirectly);
    EXPECT_EQ(outcome.confirmation.seenBy, c.seenBy);
    // A part that could not be deleted gets a line in the progress list but is no failure, so no
    // reason may be recorded.
    EXPECT_TRUE(outcome.reason.isEmpty()) << outcome.reason.toStdString();
    const QString kDirect = QStringLiteral(
        "Strežnik ne dovoli preimenovanja, zato se arhiv shrani neposredno pod končnim imenom...");
    const QString kKept =
        QStringLiteral(
            "Začasne datoteke %1 ni bilo mogoče izbrisati; ostaja v mapi servisa na strežniku.")
            .arg(kPart);
    const qsizetype direct = op.lines.indexOf(kDirect);
    // indexOf with a regular expression has to match the whole entry, hence the .* for the ending,
    // which varies with the way the archive was confirmed.
    const qsizetype confirmed = op.lines.indexOf(
        QRegularExpression(QStringLiteral("Arhiv je na strežniku, preverjeno .*")));
    EXPECT_GE(direct, 0) << op.everything().toStdString();
    // indexOf gives -1 for a missing line, so together with the check above this requires both
    // lines, with the confirmation after the notice of direct storing.
    EXPECT_GT(confirmed, direct) << op.everything().toStdString();
    EXPECT_EQ(QFile::exists(dir.filePath("ftp/SERVIS1/" + kPart)), !c.partRemovable);
    EXPECT_EQ(op.lines.contains(kKept), !c.partRemovable) << op.everything().toStdString();
    EXPECT_TRUE(op.messages.isEmpty()) << op.everything().toStdString();
}

// In pyftpdlib's rights f stands for renaming and d for deleting: "elrw" lacks both, "elrdw" just
// f. The ProFTPD row denies DELE as well, so its part stays, while vsftpd denies the two rename
// commands alone and its part can go.
INSTANTIATE_TEST_SUITE_P(
    Upload, NoRename,
    testing::Values(NoRenameCase{"PyftpdlibStoresOnly", NoRenameCase::Pyftpdlib, "elrw", false,
                                 tovo::NameSeenBy::Listing},
                    NoRenameCase{"PyftpdlibStoresAndDeletes", NoRenameCase::Pyftpdlib, "elrdw",
                                 true, tovo::NameSeenBy::Listing},
                    NoRenameCase{"ProftpdDeniesRenameAndDelete", NoRenameCase::Proftpd,
                                 "<Limit RNFR RNTO DELE>\n  DenyAll\n</Limit>\n", false,
                                 tovo::NameSeenBy::Listing},
                    NoRenameCase{"VsftpdDeniesRename", NoRenameCase::Vsftpd,
                                 "cmds_denied=RNFR,RNTO\n", true, tovo::NameSeenBy::Size}),
    [](const testing::TestParamInfo<NoRenameCase>& info) { return std::string(info.param.name); });

} // namespace
