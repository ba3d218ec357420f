// The SFTP session of the network layer against Debian's OpenSSH sshd on the loopback address:
// the host key pinned (only a named key is accepted, and the key type asked for is the named
// one), storing from the start and from an offset, renaming onto an existing file, listing,
// and the failures a clerk can meet.

#include "tovo/net/SftpSession.h"

#include "tovo/net/FtpSession.h"

#include "support_servers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using servertest::readFile;
using servertest::SshDaemon;
using tovo::NetErrorKind;
using tovo::SftpLogin;
using tovo::SftpSession;

namespace {

const QString kFolder = QStringLiteral("SERVIS 1");

QByteArray archiveBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int k = 0; k < size; ++k)
        bytes[k] = static_cast<char>((k * 131 + k / 7) & 0xFF);
    return bytes;
}

tovo::NetworkLimits limits()
{
    tovo::NetworkLimits l;
    l.connectSeconds = 10;
    return l;
}

// The server's log says that a password was checked, rightly or not.
bool passwordTried(const QString& log)
{
    return log.contains(QStringLiteral("password for"));
}

class SftpSessionTest : public testing::Test
{
protected:
    void start(const QStringList& keyTypes)
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("home/" + kFolder)));
        QDir().mkpath(dir.filePath("sshd"));
        QString why;
        daemon = servertest::startSshd(dir.filePath("sshd"), dir.filePath("home"), keyTypes, &why);
        if (!daemon.server && why.contains(QStringLiteral("needs root")))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(daemon.server) << why.toStdString();
    }
    SftpLogin login(const QStringList& keys) const
    {
        return SftpLogin{QStringLiteral("127.0.0.1"), daemon.server->port(), daemon.user,
                         daemon.password, keys};
    }
    QString onServer(const QString& name) const
    {
        return dir.filePath("home/" + kFolder + "/" + name);
    }

    QTemporaryDir dir;
    SshDaemon daemon;
};

TEST_F(SftpSessionTest, StoresContinuesRenamesOntoAnOlderFileAndLists)
{
    start({"ed25519"});
    if (IsSkipped())
        return;
    SftpSession sftp;
    ASSERT_TRUE(sftp.open(login(daemon.hostKeys), limits()));
    ASSERT_TRUE(sftp.login().ok());
    EXPECT_EQ(sftp.serverKeyFingerprint(), daemon.fingerprints.at(0));

    const QByteArray archive = archiveBytes(300001);
    // The first try stored a third of the archive; the second continues at its end.
    QByteArray cutBytes = archive.left(100000);
    QBuffer cut(&cutBytes);
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    ASSERT_TRUE(sftp.store({kFolder}, "a.zip.part", cut, cutBytes.size()).ok());
    const tovo::NetResult<std::optional<qint64>> partSize = sftp.size({kFolder}, "a.zip.part");
    ASSERT_TRUE(partSize.ok());
    ASSERT_EQ(partSize.value, std::optional<qint64>(100000));
    QByteArray wholeBytes = archive;
    QBuffer whole(&wholeBytes);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    ASSERT_TRUE(whole.seek(100000));
    qint64 lastMoved = 0;
    ASSERT_TRUE(sftp.store({kFolder}, "a.zip.part", whole, archive.size(), 100000,
                           [&](qint64 moved, qint64) {
                               lastMoved = moved;
                               return true;
                           })
                    .ok());
    EXPECT_EQ(readFile(onServer("a.zip.part")), archive);
    EXPECT_EQ(lastMoved, archive.size());

    // An older archive under the final name is replaced, and no part stays.
    ASSERT_TRUE(servertest::writeFile(onServer("a.zip"), "older archive"));
    ASSERT_TRUE(sftp.rename({kFolder}, "a.zip.part", "a.zip").ok());
    EXPECT_EQ(readFile(onServer("a.zip")), archive);
    EXPECT_FALSE(QFile::exists(onServer("a.zip.part")));

    const tovo::NetResult<std::vector<tovo::RemoteEntry>> listed = sftp.list({});
    ASSERT_TRUE(listed.ok());
    ASSERT_NE(tovo::findEntry(listed.value, kFolder, "dir"), nullptr);
    const tovo::NetResult<std::vector<tovo::RemoteEntry>> inFolder = sftp.list({kFolder});
    ASSERT_TRUE(inFolder.ok());
    ASSERT_EQ(inFolder.value.size(), 1u);
    EXPECT_EQ(inFolder.value[0].name, "a.zip");
    EXPECT_EQ(inFolder.value[0].size, std::optional<qint64>(archive.size()));

    const tovo::NetResult<QByteArray> read = sftp.download({kFolder}, "a.zip", 1 << 20);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value, archive);
    ASSERT_TRUE(sftp.remove({kFolder}, "a.zip").ok());
    EXPECT_FALSE(QFile::exists(onServer("a.zip")));
    EXPECT_EQ(sftp.size({kFolder}, "a.zip").error.reply, 550);
    EXPECT_EQ(sftp.enter({"missing"}).kind, NetErrorKind::AccessDenied);
}

// What the login meets: the key accepted only when named, in the type named; a password
// checked only after the key.
struct LoginCase
{
    const char* name;
    QStringList serverKeys;
    // The keys named: the server's own by index, or a key of another server.
    std::vector<int> named; // -1: a key of another server of the first type
    bool wrongPassword;
    NetErrorKind expected;
    bool passwordChecked;
};

class SftpLoginTest : public SftpSessionTest, public testing::WithParamInterface<LoginCase>
{
};

TEST_P(SftpLoginTest, Login)
{
    const LoginCase& c = GetParam();
    start(c.serverKeys);
    if (IsSkipped())
        return;
    QStringList keys;
    QString shownFingerprint;
    for (const int index : c.named) {
        if (index >= 0) {
            keys << daemon.hostKeys.at(index);
            continue;
        }
        const QString other = dir.filePath("other");
        QProcess keygen;
        keygen.start("/usr/bin/ssh-keygen",
                     {"-q", "-t", c.serverKeys.at(0), "-N", "", "-C", "", "-f", other});
        keygen.waitForFinished(-1);
        const QStringList pub = QString::fromUtf8(readFile(other + ".pub")).split(u' ');
        keys << pub.at(0) + u' ' + pub.at(1).trimmed();
    }
    SftpLogin account = login(keys);
    if (c.wrongPassword)
        account.password = "napačno";
    SftpSession sftp;
    ASSERT_TRUE(sftp.open(account, limits()));
    const tovo::NetError loggedIn = sftp.login();
    EXPECT_EQ(loggedIn.kind, c.expected) << c.name << " " << loggedIn.libraryCode;
    if (c.expected == NetErrorKind::HostKeyRejected) {
        EXPECT_EQ(sftp.serverKeyFingerprint(), daemon.fingerprints.at(0));
    }
    daemon.server->stop();
    EXPECT_EQ(passwordTried(daemon.server->errors()), c.passwordChecked)
        << daemon.server->errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SftpLoginTest,
    testing::Values(
        LoginCase{"named ed25519 key", {"ed25519"}, {0}, false, NetErrorKind::None, true},
        // libssh2 prefers ECDSA: the named key's type must be the one asked for.
        LoginCase{"named ed25519 beside ecdsa",
                  {"ed25519", "ecdsa"},
                  {0},
                  false,
                  NetErrorKind::None,
                  true},
        LoginCase{"named ecdsa beside ed25519",
                  {"ed25519", "ecdsa"},
                  {1},
                  false,
                  NetErrorKind::None,
                  true},
        LoginCase{"changed key", {"ed25519"}, {-1}, false, NetErrorKind::HostKeyRejected, false},
        LoginCase{"wrong password", {"ed25519"}, {0}, true, NetErrorKind::LoginDenied, true},
        LoginCase{"rsa only", {"rsa"}, {0}, false, NetErrorKind::HostKeyUnsupported, false}),
    [](const testing::TestParamInfo<LoginCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(SftpSessionOpen, RefusesWithoutAHostKeyAndTellsAClosedPort)
{
    SftpSession none;
    EXPECT_FALSE(none.open(SftpLogin{"127.0.0.1", servertest::freePort(), "u", "p", {}}, limits()));

    SftpSession closed;
    ASSERT_TRUE(closed.open(SftpLogin{"127.0.0.1",
                                      servertest::freePort(),
                                      "u",
                                      "p",
                                      {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBvBHn6rR3pQbkr1zZ0Pj4"
                                       "cN2g6Ynl6HlJqcp4aFqM4a"}},
                            limits()));
    EXPECT_EQ(closed.login().kind, NetErrorKind::Connect);
}

} // namespace
