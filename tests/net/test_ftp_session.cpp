// The FTP session of the network layer against a real FTP server (pyftpdlib) on the loopback
// address, over IPv4 and IPv6: login, listing, storing from the start and from an offset, and
// the commands that put a stored file in its place.

#include "tovo/net/FtpSession.h"

#include "support_servers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using servertest::readFile;
using servertest::TestServer;
using tovo::FtpLogin;
using tovo::FtpSession;
using tovo::NetErrorKind;

namespace {

const QString kUser = QStringLiteral("prenos");
// The server is started with the same text, so the blank and the punctuation must arrive unchanged
// for a login to succeed.
const QString kPassword = QStringLiteral("Geslo 5!");
// A folder name that needs percent-encoding in an address.
const QString kFolder = QStringLiteral("SERVIS 1");

// Tells whether the machine has the address ::1 by binding a socket to it. Nothing listens, and
// the descriptor is closed before the answer is returned.
bool canListenOnIpv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Zeroed, so the port is 0 and the system picks a free one. The probe cannot collide with a
    // running server.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Makes content in which a misplaced block shows. k * 131 alone would repeat every 256 bytes; the
// term k / 7 shifts each repetition, so byte 0 is 0 and byte 256 is 36. The product stays within
// int up to roughly 16 million bytes.
QByteArray archiveBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int k = 0; k < size; ++k)
        bytes[k] = static_cast<char>((k * 131 + k / 7) & 0xFF);
    return bytes;
}

// The server is not started in SetUp, so each test can choose its host and options. The order is
// start(), then open(), which needs the server's port, then the requests.
class FtpSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Uploads go into this folder, which must exist on the server's side before the first
        // store.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("ftp/" + kFolder)));
    }

    // Starts the server on `host` ("127.0.0.1" or "::1").
    void start(const QString& host = QStringLiteral("127.0.0.1"), const QStringList& more = {})
    {
        QString error;
        server = TestServer::start(QStringLiteral("ftp_server.py"),
                                   QStringList{"--root", dir.filePath("ftp"), "--user", kUser,
                                               "--password", kPassword, "--host", host, "--log",
                                               dir.filePath("ftp.log")} +
                                       more,
                                   &error);
        // A fatal failure here leaves only this helper, which is why most callers wrap it in
        // ASSERT_NO_FATAL_FAILURE before they use the server.
        ASSERT_TRUE(server) << error.toStdString();
    }

    // A session logged in as the test user at `host` as an account would write it.
    void open(FtpSession& ftp, const QString& host, const QString& password = kPassword)
    {
        const FtpLogin login{host, server->port(), kUser, password, tovo::FtpSecurity::Plain};
        // Opening does not check the password: with a wrong one it still succeeds, and login()
        // brings the refusal.
        const platform::Status opened = ftp.open(login, {5, 30, 0}, tovo::TlsPolicy{});
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    // The place on disk of a file that the server shows in the test folder. Tests use it to
    // prepare or check files without going through the session.
    QString stored(const QString& name) const
    {
        return dir.filePath("ftp/" + kFolder + "/" + name);
    }
    // Read anew at each call, so it shows what the server has logged up to that moment.
    QString serverLog() const { return QString::fromUtf8(readFile(dir.filePath("ftp.log"))); }

    QTemporaryDir dir;
    // Declared after the folder and therefore destroyed before it, so the server goes before its
    // root is deleted.
    std::unique_ptr<TestServer> server;
};

// The whole life of an upload's file, once for each way an account may write the host.
// A stop ends a request that waits on a silent server at once, as Cancelled; once the stop is
// cleared, the session serves the next request on a connection of its own.
TEST_F(FtpSessionTest, AStopEndsARequestThatWaitsOnASilentServer)
{
    // With this option the first PASS gets no answer; the second login below goes through.
    start(QStringLiteral("127.0.0.1"), {"--silent-at", "PASS:1"});
    FtpSession ftp;
    open(ftp, QStringLiteral("127.0.0.1"));
    // The condition itself: the server has the password and will not answer it.
    ftp.stopWhen([this] { return readFile(dir.filePath("ftp.log")).contains("PASS ***"); });
    EXPECT_EQ(ftp.login().kind, NetErrorKind::Cancelled);
    // The stop has to be cleared first. The log still holds the PASS line, so the condition would
    // be true for the next login as well.
    ftp.stopWhen({});
    EXPECT_TRUE(ftp.login().ok());
    // One line for each login: the second one sent the password again and did not build on the
    // stalled attempt.
    EXPECT_EQ(readFile(dir.filePath("ftp.log")).count("PASS ***"), 2);
}

TEST_F(FtpSessionTest, StoresConfirmsRenamesAndDeletesOverIpv4AndIpv6)
{
    // The last two rows use the same server address. An account may write an IPv6 host with or
    // without brackets.
    const struct
    {
        const char* serverHost;
        const char* accountHost;
    } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}, {"::1", "[::1]"}};
    const QByteArray bytes = archiveBytes(300 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accountHost);
        // The skip ends the whole test, but the IPv4 row comes first and has been checked by then.
        if (QString::fromLatin1(c.serverHost).contains(u':') && !canListenOnIpv6Loopback())
            GTEST_SKIP() << "this machine has no IPv6 loopback address";
        ASSERT_NO_FATAL_FAILURE(start(QString::fromLatin1(c.serverHost)));
        FtpSession ftp;
        ASSERT_NO_FATAL_FAILURE(open(ftp, QString::fromLatin1(c.accountHost)));

        ASSERT_TRUE(ftp.login().ok());
        QBuffer source;
        source.setData(bytes);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // Filled by the progress callback, whose last call must name the full size.
        qint64 lastReported = 0;
        const tovo::NetError storedError = ftp.store({kFolder}, "a.zip.part", source, bytes.size(),
                                                     0, [&lastReported](qint64 moved, qint64) {
                                                         lastReported = moved;
                                                         return true;
                                                     });
        ASSERT_TRUE(storedError.ok()) << tovo::describeNetError(storedError).toStdString();
        EXPECT_EQ(lastReported, bytes.size());

        const auto entries = ftp.list({kFolder});
        ASSERT_TRUE(entries.ok());
        // The file is stored under a provisional name. Its size is checked twice, in the listing
        // and by a separate size request, before it gets its final name.
        const tovo::RemoteEntry* part = tovo::findEntry(entries.value, "a.zip.part", "file");
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->size, bytes.size());
        const auto size = ftp.size({kFolder}, "a.zip.part");
        ASSERT_TRUE(size.ok()) << tovo::describeNetError(size.error).toStdString() << "\n"
                               << serverLog().toStdString();
        EXPECT_EQ(size.value, bytes.size());

        ASSERT_TRUE(ftp.rename({kFolder}, "a.zip.part", "a.zip").ok());
        // Read from the server's disk, so the content is checked independently of the session.
        EXPECT_EQ(readFile(stored("a.zip")), bytes);
        EXPECT_FALSE(QFile::exists(stored("a.zip.part")));
        ASSERT_TRUE(ftp.remove({kFolder}, "a.zip").ok());
        EXPECT_FALSE(QFile::exists(stored("a.zip")));
        // Ended here because start() would otherwise bring up the next server before the
        // assignment let go of this one.
        server.reset();
    }
}

TEST_F(FtpSessionTest, AStoreFromAnOffsetContinuesTheStoredPart)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The odd size makes the halves unequal: 204817 bytes split into 102408 stored and 102409
    // still to send, so mixing them up changes the result.
    const QByteArray bytes = archiveBytes(200 * 1024 + 17);
    const qint64 half = bytes.size() / 2;
    // The first half is put straight on the server's disk, as if an earlier upload had stopped
    // there.
    ASSERT_TRUE(servertest::writeFile(stored("b.zip.part"), bytes.left(half)));

    FtpSession ftp;
    ASSERT_NO_FATAL_FAILURE(open(ftp, "127.0.0.1"));
    QBuffer source;
    source.setData(bytes);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The source stands at the same offset that store() is given, so the first byte sent is the
    // first one the server lacks.
    ASSERT_TRUE(source.seek(half));
    qint64 lastReported = 0;
    const tovo::NetError resumed = ftp.store({kFolder}, "b.zip.part", source, bytes.size(), half,
                                             [&lastReported](qint64 moved, qint64) {
                                                 lastReported = moved;
                                                 return true;
                                             });
    ASSERT_TRUE(resumed.ok()) << tovo::describeNetError(resumed).toStdString() << "\n"
                              << serverLog().toStdString();
    EXPECT_EQ(readFile(stored("b.zip.part")), bytes);
    EXPECT_EQ(lastReported, bytes.size()) << "progress counts the whole file";
    // The server must have been told to continue at byte 102408. Equal content alone would also
    // result from sending the whole file again.
    EXPECT_TRUE(serverLog().contains(QStringLiteral("REST %1").arg(half)))
        << serverLog().toStdString();
}

TEST_F(FtpSessionTest, FeaturesNameWhatTheServerOffers)
{
    ASSERT_NO_FATAL_FAILURE(start());
    FtpSession ftp;
    ASSERT_NO_FATAL_FAILURE(open(ftp, "127.0.0.1"));
    const auto offered = ftp.features();
    ASSERT_TRUE(offered.ok());
    // The raw lines belong to the features request just made, so they are read before another
    // request is sent.
    const QStringList features = tovo::parseFeatures(ftp.lastReplyLines());
    EXPECT_TRUE(features.contains("REST STREAM")) << features.join(" | ").toStdString();
    EXPECT_TRUE(features.contains("SIZE")) << features.join(" | ").toStdString();
    // Matched by its beginning, because the facts the server supports follow the keyword on the
    // same line.
    EXPECT_TRUE(std::any_of(features.begin(), features.end(), [](const QString& f) {
        return f.startsWith("MLST ");
    })) << features.join(" | ").toStdString();
    EXPECT_TRUE(offered.value.typedListings);
    EXPECT_TRUE(offered.value.restStream);
}

TEST_F(FtpSessionTest, FolderChangeNameListAndChecksumsForServersWithoutMlsd)
{
    // Without MLSD the server offers no typed listing, so the test relies on folder change, plain
    // names and checksum commands.
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.1", {"--no-mlsd", "--checksums", "HASH,XCRC,XMD5"}));
    const QByteArray bytes = archiveBytes(70 * 1024 + 3);
    ASSERT_TRUE(servertest::writeFile(stored("c.zip"), bytes));
    FtpSession ftp;
    ASSERT_NO_FATAL_FAILURE(open(ftp, "127.0.0.1"));

    EXPECT_TRUE(ftp.enter({kFolder}).ok());
    // A folder that does not exist is reported as AccessDenied, the same kind that list() gives
    // for one.
    EXPECT_EQ(ftp.enter({"NI-TAKE-MAPE"}).kind, tovo::NetErrorKind::AccessDenied);
    const auto names = ftp.names({kFolder});
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names.value, QStringList{"c.zip"});

    using tovo::ChecksumKind;
    // MD5 is asked for with the flag on and off. Both ways must give the digest that is computed
    // here from the file's own bytes.
    const struct
    {
        tovo::FtpChecksum how;
        QByteArray expected;
    } cases[] = {
        {{ChecksumKind::Sha256, true},
         QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()},
        {{ChecksumKind::Md5, true},
         QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()},
        {{ChecksumKind::Md5, false},
         QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()},
    };
    for (const auto& c : cases) {
        const QByteArray command = c.how.command();
        const QByteArray algorithm = tovo::checksumKindName(c.how.algorithm);
        const auto digest = ftp.checksum({kFolder}, "c.zip", c.how);
        ASSERT_TRUE(digest.ok()) << command.constData();
        EXPECT_EQ(digest.value, c.expected) << command.constData() << " " << algorithm.constData();
    }
    // For MD5 the algorithm is selected first and the hash requested right after it. The request
    // carries the bare file name, without the folder.
    EXPECT_TRUE(serverLog().contains("OPTS HASH MD5\nHASH c.zip\n")) << serverLog().toStdString();
}

// The digest is recognised by its number of hex digits, 64 for SHA-256 and 8 for CRC32. In the
// first reply "SHA-256" and "0-99" are passed over and the 64 digits are taken, although a file
// name follows.
TEST(FtpChecksumReply, TheDigestOfTheExpectedLengthWhereverTheServerPutsIt)
{
    const QByteArray sha = QByteArray(64, 'a');
    EXPECT_EQ(tovo::parseChecksumReply({"200 SHA-256", "213 SHA-256 0-99 " + sha + " a.zip"}, 64),
              sha);
    // Digits in upper case come back in lower case, so digests can be compared as plain bytes.
    EXPECT_EQ(tovo::parseChecksumReply({"213 " + sha.toUpper()}, 64), sha);
    EXPECT_EQ(tovo::parseChecksumReply({"213 0b1c2d3e"}, 8), "0b1c2d3e");
    EXPECT_EQ(tovo::parseChecksumReply({"250-Computing CRC32 digest", "250 112FFC39"}, 8),
              "112ffc39");
    // Three digits are not eight: a digest of the wrong length counts as none, and the result is
    // empty.
    EXPECT_TRUE(tovo::parseChecksumReply({"213 abc"}, 8).isEmpty());
    EXPECT_TRUE(tovo::parseChecksumReply({"550 No such file."}, 64).isEmpty());
}

TEST_F(FtpSessionTest, RefusalsComeBackAsTheirKindWithTheServersReply)
{
    ASSERT_NO_FATAL_FAILURE(start());
    {
        // The wrong password gets a session of its own, which ends with this block. The refusals
        // below need one that can log in.
        FtpSession ftp;
        ASSERT_NO_FATAL_FAILURE(open(ftp, "127.0.0.1", "wrong"));
        EXPECT_EQ(ftp.login().kind, NetErrorKind::LoginDenied);
    }
    FtpSession ftp;
    ASSERT_NO_FATAL_FAILURE(open(ftp, "127.0.0.1"));
    // There is no call of login() before this. The session connects and logs in by itself when a
    // request needs it.
    const tovo::NetError missing = ftp.rename({kFolder}, "none.part", "none.zip");
    EXPECT_EQ(missing.kind, NetErrorKind::CommandRefused);
    EXPECT_EQ(missing.reply, 550);
    EXPECT_EQ(ftp.remove({kFolder}, "none.zip").kind, NetErrorKind::CommandRefused);
    const auto size = ftp.size({kFolder}, "none.zip");
    EXPECT_FALSE(size.ok());
    // The size stays unset and does not become 0, so a missing file cannot pass for an empty one.
    EXPECT_FALSE(size.value.has_value());
    // A name that would smuggle a second command onto the control connection is never sent.
    EXPECT_EQ(ftp.remove({kFolder}, "x\r\nDELE y").kind, NetErrorKind::Setup);
    // A missing folder is AccessDenied, whereas the missing files above are CommandRefused.
    EXPECT_EQ(ftp.list({"NO SUCH FOLDER"}).error.kind, NetErrorKind::AccessDenied);
}

TEST(FtpFeatures, OneFeatureALineKeywordUpperCased)
{
    // Feature lines begin with a blank; the greeting and the lines that begin with 211 do not and
    // are dropped, as is the line with nothing but a blank. Only the keyword changes case, so
    // "hash SHA-256*;MD5" becomes "HASH SHA-256*;MD5".
    const QList<QByteArray> reply{"220 ready",    "211-Features:",      " mlst type*;size*;",
                                  " REST STREAM", " hash SHA-256*;MD5", " ",
                                  "211 End"};
    EXPECT_EQ(tovo::parseFeatures(reply),
              QStringList({"MLST type*;size*;", "REST STREAM", "HASH SHA-256*;MD5"}));
    EXPECT_TRUE(tovo::parseFeatures({"500 FEAT not understood"}).isEmpty());
}

// The strongest checksum a server offers, from its feature lines.
TEST(FtpFeatures, TheStrongestChecksumIsChosenHashBeforeItsOlderCommands)
{
    using tovo::ChecksumKind;
    // The algorithm's strength decides before the command does: XSHA256 wins over HASH with MD5.
    // The asterisk does not influence the choice, so SHA-1 is taken although MD5 carries it. CRC32
    // is accepted through XCRC but not through HASH.
    const struct
    {
        QStringList features;
        std::optional<ChecksumKind> algorithm;
        QByteArray command;
    } cases[] = {
        {{"MLST type*;size*;", "REST STREAM", "SIZE"}, std::nullopt, ""},
        {{"HASH SHA-256*;MD5"}, ChecksumKind::Sha256, "HASH"},
        {{"XCRC", "HASH SHA-1;MD5*"}, ChecksumKind::Sha1, "HASH"},
        {{"XSHA256", "HASH MD5"}, ChecksumKind::Sha256, "XSHA256"},
        {{"XMD5", "XSHA1"}, ChecksumKind::Sha1, "XSHA1"},
        {{"HASH CRC32"}, std::nullopt, ""},
        {{"HASH CRC32", "XCRC"}, ChecksumKind::Crc32, "XCRC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.features.join(" | ").toStdString());
        const tovo::FtpFeatures offer = tovo::readFeatures(c.features);
        // Fatal on a difference, so that the expected algorithm is known to be set when it is
        // dereferenced below.
        ASSERT_EQ(offer.checksum.has_value(), c.algorithm.has_value());
        if (offer.checksum) {
            EXPECT_EQ(offer.checksum->algorithm, *c.algorithm);
            EXPECT_EQ(offer.checksum->command(), c.command);
        }
    }
    const tovo::FtpFeatures basic = tovo::readFeatures({"MLST type*;size*;", "REST STREAM"});
    EXPECT_TRUE(basic.typedListings);
    EXPECT_TRUE(basic.restStream);
    // REST alone does not count; the feature has to read "REST STREAM" before resuming is
    // considered possible.
    EXPECT_FALSE(tovo::readFeatures({"REST", "SIZE"}).restStream);
    EXPECT_FALSE(tovo::readFeatures({"SIZE"}).typedListings);
}

TEST(FtpSessionSetup, AHostOrPortThatMakesNoAddressIsRefusedBeforeAnyConnection)
{
    using tovo::FtpSecurity;
    // An empty host, port 0, a port above 65535, and a host with a blank in it.
    for (const FtpLogin& login : {FtpLogin{"", 21, "u", "p", FtpSecurity::Plain},
                                  FtpLogin{"ftp.example", 0, "u", "p", FtpSecurity::Plain},
                                  FtpLogin{"ftp.example", 70000, "u", "p", FtpSecurity::Plain},
                                  FtpLogin{"ftp example", 21, "u", "p", FtpSecurity::Plain}}) {
        FtpSession ftp;
        const platform::Status opened = ftp.open(login, {}, tovo::TlsPolicy{});
        EXPECT_FALSE(opened.ok()) << login.host.toStdString() << ":" << login.port;
        // The message must not repeat the host. The two rows with a bad port are the ones that
        // could show it.
        EXPECT_EQ(opened.message().find("ftp.example"), std::string::npos);
    }
}

} // namespace
