// `tovo --run` as a scheduled transfer starts it: the built program, copied into a program
// folder of its own with an install.ini, on an installation made by karven-sample.

#include "command_fixture.h"
#include "tests/support/smtp_support.h"
#include "tovo/history/TransferHistory.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kKey;
using headlesstest::kPassword;
using headlesstest::Result;
using headlesstest::writeText;

// Dates of a date field as python3-dbfread reads them, blank dates as "".
QStringList datesWithDbfread(const QString& path, const QString& field)
{
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, dbfread\n"
                                  "for r in dbfread.DBF(sys.argv[1], encoding='cp852'):\n"
                                  "    v = r[sys.argv[2]]\n"
                                  "    print(v.strftime('%Y%m%d') if v else '')\n",
                                  path, field});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(HeadlessRun, FilteredTransferByMailSucceeds)
{
    writeSettings("FIRMA24.P", "Kopiraj1=0\r\nAskDate=1\r\nDatumod=01.02.2024\r\nMail=1\r\n"
                               "Email=prejemnik@example.com\r\nZiro=1\r\nDoba=1\r\n");
    const Result r = run({"--run", "--data-set", "firma24.p", "--end-date", "15.03.2024"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();

    const QStringList lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "Prepis podatkov v delovno mapo");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "POPA.DBF");
    EXPECT_TRUE(lines.contains("RACN.DBF" + QString(21, '.'))) << r.out.toStdString();
    EXPECT_TRUE(lines.contains("Stiskanje podatkov"));
    EXPECT_TRUE(lines.contains("Kontrola zapisa..."));
    EXPECT_TRUE(r.err.contains("Prepis podatkov je uspešno končan.")) << r.err.toStdString();

    // The filtered copies hold only documents of the range.
    const QString unpacked = unpackArchive(root + "PRENOS/FIRMA24P.ZIP");
    const QStringList dates = datesWithDbfread(unpacked + "racn.dbf", "RACNDATU");
    EXPECT_FALSE(dates.isEmpty());
    for (const QString& d : dates) {
        EXPECT_TRUE(d >= "20240201" && d <= "20240315") << d.toStdString();
    }
    EXPECT_TRUE(iniText().contains("Userdir=FIRMA24.P")) << iniText().toStdString();
    EXPECT_TRUE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP"));
    QFile mail(bin + "mail.txt");
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mail.readAll().contains("FIRMA24P.ZIP"));
}

TEST_F(HeadlessRun, FailuresGiveTheirMessageAndANonZeroExit)
{
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
    writeSettings("FIRMA25.P", "Kopiraj1=0\r\nAskDate=0\r\n");
    QFile::remove(root + "FIRMA25.P/RACN.DBF");
    QFile::remove(root + "RACN.DBF");
    QDir().mkpath(root + "PRAZNA.P");
    const struct
    {
        QStringList args;
        bool verant;
        int exitCode;
        QString stderrHas;
        bool progress;
    } cases[] = {
        // Neither FTP nor mail: packed and verified, but not delivered.
        {{"--run", "--data-set", "FIRMA24.P"}, true, 1, "Prepis podatkov ni bil uspešen!", true},
        {{"--run", "--data-set", "PRAZNA.P"}, true, 1, "Ne najedem nastavitvene datoteke.", false},
        // RACN.DBF nowhere: the engine's error ends a filtered run.
        {{"--run", "--data-set", "FIRMA25.P"},
         true,
         1,
         "RACN.DBF: tabele ni mogoče odpreti (",
         true},
        {{"--run", "--data-set", "NIČ.P"}, true, 2, " ni podatkov NIČ.P.\n", false},
        {{"--run", "--end-date", "32.13.2024"},
         true,
         2,
         "--end-date: \"32.13.2024\" ni datum v obliki dd.mm.yyyy od 01.01.1900 naprej.\n",
         false},
        // A date before 1900 would filter out every document and still be sent.
        {{"--run", "--end-date", "31.12.1899"},
         true,
         2,
         "--end-date: \"31.12.1899\" ni datum v obliki dd.mm.yyyy od 01.01.1900 naprej.\n",
         false},
        {{"--run"}, false, 9, "Environment spremenljivka VERANT ni definirana.", false},
        {{"--run", "--retries", "0"},
         true,
         2,
         "--retries: \"0\" ni celo število od 1 do 100.\n",
         false},
        {{"--run", "--retry-wait", "pet"},
         true,
         2,
         "--retry-wait: \"pet\" ni celo število sekund od 0 do 3600.\n",
         false},
        {{"--run", "--lock-wait", "86401"},
         true,
         2,
         "--lock-wait: \"86401\" ni celo število sekund od 0 do 86400.\n",
         false},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args, c.verant);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.stderrHas)) << what << "\n" << r.err.toStdString();
        EXPECT_EQ(r.out.startsWith("Prepis podatkov v delovno mapo"), c.progress) << what;
        EXPECT_FALSE(r.err.contains("uspešno končan")) << what;
    }
    // What was copied before the engine error went with the run.
    EXPECT_TRUE(QDir(program + "TEMP").exists());
    EXPECT_TRUE(QDir(program + "TEMP").isEmpty());
}

// A work folder on a small file system that the tables do not fit: the run stops with the
// table and the cause before anything is packed or delivered, instead of delivering the
// tables that did fit; for a whole copy and for a dated one alike.
TEST_F(HeadlessRun, TablesThatDoNotFitTheWorkFolderStopTheRunBeforePacking)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small file system of its own for the work folder needs root";
    QProcess probe;
    probe.start("unshare", {"-m", "true"});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace may be made here (unshare -m)";

    const QString racnPath = root + "FIRMA24.P/RACN.DBF";
    QFile racn(racnPath);
    ASSERT_TRUE(racn.open(QIODevice::ReadOnly));
    const QByteArray sample = racn.readAll();
    racn.close();
    const struct
    {
        const char* what;
        QByteArray settings;
        // RACN.DBF made larger than the whole work folder holds.
        std::function<QByteArray(const QByteArray&)> enlarge;
    } cases[] = {
        // Records after those its header counts are no fault of the table.
        {"whole copy", headlesstest::kDelivers,
         [](const QByteArray& table) { return table + QByteArray(3 * 1024 * 1024, ' '); }},
        // The records over and over again, every one of them in the date range.
        {"dated copy",
         "Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.1900\r\nMail=1\r\n"
         "Email=prejemnik@example.com\r\n",
         [](const QByteArray& table) {
             auto number = [&](int at, int bytes) {
                 quint32 v = 0;
                 for (int i = bytes - 1; i >= 0; --i)
                     v = v << 8 | quint8(table[at + i]);
                 return v;
             };
             const quint32 count = number(4, 4);
             const int headerLength = int(number(8, 2));
             const int recordLength = int(number(10, 2));
             const QByteArray records = table.mid(headerLength, int(count) * recordLength);
             const int times = 6 * 1024 * 1024 / int(records.size()) + 1;
             QByteArray big = table.left(headerLength) + records.repeated(times) + "\x1a";
             const quint32 more = count * quint32(times);
             for (int i = 0; i < 4; ++i)
                 big[4 + i] = char((more >> (8 * i)) & 0xff);
             return big;
         }},
    };
    QDir().mkpath(program + "TEMP");
    // The work folder becomes a 2 MB file system for each run alone.
    launcher = QStringList{
        "unshare",       "-m", "sh", "-c", "mount -t tmpfs -o size=2m tmpfs \"$0\" && exec \"$@\"",
        program + "TEMP"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings("FIRMA24.P", c.settings);
        writeText(racnPath, c.enlarge(sample));
        QFile::remove(bin + "mail.txt");
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Tabele RACN.DBF ni bilo mogoče kopirati v delovno mapo: na "
                                   "disku ni dovolj prostora."))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("uspešno končan")) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Stiskanje podatkov")) << r.out.toStdString();
        EXPECT_TRUE(QDir(root + "PRENOS").entryList({"*.zip", "*.ZIP"}, QDir::Files).isEmpty());
        EXPECT_FALSE(QFile::exists(bin + "mail.txt"));
    }
    launcher.clear();
}

// A tovo.ini or TOVO.INI far beyond any settings file is not read: the run says which file is
// too large, transfers nothing, and writes nothing over either.
TEST_F(HeadlessRun, ASettingsFileTooLargeIsNamedAndLeftAsItIs)
{
    const QByteArray lineEnds(1024 * 1024 + 1, '\n');
    const struct
    {
        QString file;
        QByteArray bytes;
        int exitCode; // the program's own settings are its configuration; a data set's are not
    } cases[] = {
        {program + "tovo.ini", "[Setup]\r\nUserdir=FIRMA24.P\r\n" + lineEnds, 9},
        {root + "FIRMA24.P/TOVO.INI", "[Setup]\r\nKopiraj1=1\r\n" + lineEnds, 1},
    };
    for (const auto& c : cases) {
        const std::string what = c.file.toStdString();
        QFile::remove(program + "tovo.ini");
        writeSettings("FIRMA24.P", "Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
        writeText(c.file, c.bytes);
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.toStdString();
        // The data set's file by the name the run formed, in upper case as it holds roots.
        EXPECT_TRUE(r.err.contains("Datoteka z nastavitvami " + c.file + " je prevelika",
                                   Qt::CaseInsensitive))
            << what << "\n"
            << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Prepis podatkov v delovno mapo")) << what;
        QFile f(c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == c.bytes) << what;
    }
}

// What a run says last and how it exits when the archive was made but its delivery fell short:
// a mail that never reached the mail client is no success; a notification that ends with an
// error after a confirmed upload does not undo the upload.
TEST_F(HeadlessRun, DeliveriesThatFallShortSayWhatHappenedAndExitWithTheirOwnCode)
{
    // The upload's notification needs an SMTP account file that this installation lacks.
    const DeliveryServers servers = startDeliveryServers();
    ASSERT_TRUE(servers.ftp && servers.web);
    const QByteArray upload =
        "FTP=1\r\nMessage=1\r\nID=1\r\nServis=" + tovo::scrambleBytes("SERVIS1", kKey).toLatin1() +
        "\r\n";
    // A mail client that refuses every message (xdg-email: "no mail client set up").
    writeText(bin + "xdg-email", "#!/bin/sh\nexit 3\n");
    // A mail helper that is there but cannot be started.
    writeText(program + "VrnMail", "not a program");
    QFile::setPermissions(program + "VrnMail", QFile::ReadOwner | QFile::WriteOwner);
    const QString kFailed = QStringLiteral("Prepis podatkov ni bil uspešen!");
    const QString kSucceeded = QStringLiteral("Prepis podatkov je uspešno končan.");
    const struct
    {
        const char* title;
        QByteArray settings;
        bool mailHelper; // VRN_EXTMAIL=D
        int exitCode;
        QStringList stderrInOrder;
    } cases[] = {
        {"the mail client refuses",
         "Mail=1\r\nEmail=prejemnik@example.com\r\n",
         false,
         4,
         {"E-mail ni bil poslan.", kFailed}},
        {"no address",
         "Mail=1\r\nEmail=   \r\n",
         false,
         4,
         {"Elektronski naslov za pošiljanje podatkov ni podan.", kFailed}},
        {"the mail helper cannot be started",
         "Mail=1\r\nEmail=prejemnik@example.com\r\n",
         true,
         4,
         {"E-mail ni bil poslan.", kFailed}},
        {"uploaded, the notification fails", upload, false, 5, {"SmtpAccountFile", kSucceeded}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeSettings("FIRMA24.P", "Kopiraj1=1\r\n" + c.settings);
        extraEnvironment.clear();
        if (c.mailHelper)
            extraEnvironment.insert("VRN_EXTMAIL", "D");
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        qsizetype at = 0;
        for (const QString& part : c.stderrInOrder) {
            at = r.err.indexOf(part, at);
            EXPECT_GE(at, 0) << part.toStdString() << " in order in\n" << r.err.toStdString();
        }
        EXPECT_EQ(r.err.contains(kSucceeded), c.exitCode == 5) << r.err.toStdString();
        // The archive is made in every case.
        EXPECT_TRUE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP"));
    }
    // The upload whose notification failed is on the server all the same.
    const QStringList stored = QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().endsWith("1.zip")) << stored.first().toStdString();
}

TEST_F(HeadlessRun, RemembersAndReusesTheChoice)
{
    writeSettings("FIRMA25.P", "Kopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n");
    writeText(program + "tovo.ini",
              "[Setup]\r\nSkupno=" + root.toUtf8() + "\r\nUserdir=FIRMA25.P\r\n");
    const Result r = run({"--run"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(root + "PRENOS/FIRMA25P.ZIP"));
    EXPECT_FALSE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP"));
}

// The whole transfer to a real FTP server, with the account from a real HTTPS service.
TEST_F(HeadlessRun, UploadByFtpLandsAnArchiveThatOpensWithThePassword)
{
    const DeliveryServers servers = startDeliveryServers();
    ASSERT_TRUE(servers.ftp && servers.web);
    const QString& ftpRoot = servers.ftpRoot;
    const QString& scrambledAccount = servers.scrambledAccount;
    const auto& ftp = servers.ftp;
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMail=1\r\nMessage=0\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");

    const Result r = run({"--run", "--data-set", "FIRMA24.P"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Prepis podatkov je uspešno končan.")) << r.err.toStdString();
    for (const char* line : {"Prepis podatkov na FTP strežnik...", "Prijava na strežnik uspešna...",
                             "Konec prepisovanja..."})
        EXPECT_TRUE(r.out.contains(line)) << line;
    // Only the upload was tried: the mail client got nothing.
    EXPECT_FALSE(QFile::exists(bin + "mail.txt"));

    const QStringList stored = QDir(ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().endsWith("1.zip")) << stored.first().toStdString();
    const QString onServer = ftpRoot + "/prenosi/SERVIS1/" + stored.first();
    QFile local(root + "PRENOS/FIRMA24P.ZIP");
    QFile remote(onServer);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly) && remote.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), remote.readAll());
    QProcess unzip;
    unzip.start("unzip", {"-t", "-P", kPassword, onServer});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("No errors detected"));
    // Without ArchiveEncryption the cipher is the traditional one, and the record says so.
    const auto history = tovo::readHistory(root + "FIRMA24.P/ZGODOVINA.JSONL");
    ASSERT_TRUE(history && !history->empty());
    EXPECT_EQ(history->back().archiveEncryption, "traditional");

    // Nothing of the account reaches what the operator or a log could read.
    for (const QString& secret : {QString("Ftp-geslo-7"), QString("prenos;"), scrambledAccount,
                                  QString::number(ftp->port())})
        EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret)) << secret.toStdString();
}

// With ArchiveEncryption=aes256 every entry travels as WinZip AES-256: the stored archive
// passes 7-Zip's test with the password and fails it without, and the record names the cipher.
TEST_F(HeadlessRun, AnAesArchiveIsDeliveredByFtpAndOpensWithThePasswordOnly)
{
    const DeliveryServers servers = startDeliveryServers();
    ASSERT_TRUE(servers.ftp && servers.web);
    QFile ini(program + "install.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("ArchiveEncryption=AES256\r\n");
    ini.close();
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMail=1\r\nMessage=0\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");

    const Result r = run({"--run", "--data-set", "FIRMA24.P"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Prepis podatkov je uspešno končan.")) << r.err.toStdString();

    const QStringList stored = QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    const QString onServer = servers.ftpRoot + "/prenosi/SERVIS1/" + stored.first();
    const auto sevenZip = [&onServer](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("7z", args + QStringList{onServer});
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()));
    };
    const auto [tested, testOutput] = sevenZip({"t", "-p" + kPassword});
    EXPECT_EQ(tested, 0) << testOutput.toStdString();
    EXPECT_TRUE(testOutput.contains("Everything is Ok")) << testOutput.toStdString();
    const auto [refused, refusedOutput] = sevenZip({"t", "-pnot-the-password"});
    EXPECT_NE(refused, 0) << refusedOutput.toStdString();
    const auto [listed, listing] = sevenZip({"l", "-slt", "-p" + kPassword});
    EXPECT_EQ(listed, 0);
    EXPECT_TRUE(listing.contains("Method = AES-256 Deflate")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("ZipCrypto")) << listing.toStdString();

    const auto history = tovo::readHistory(root + "FIRMA24.P/ZGODOVINA.JSONL");
    ASSERT_TRUE(history && !history->empty());
    EXPECT_EQ(history->back().archiveEncryption, "aes256");
    EXPECT_EQ(history->back().outcome, "delivered");
}

// A cipher the program does not know stops the run before anything is prepared, naming the
// key and the value.
TEST_F(HeadlessRun, AnUnknownArchiveEncryptionStopsTheRunBeforeAnythingIsPrepared)
{
    for (const char* value : {"aes", "AES-256", "zipcrypto"}) {
        SCOPED_TRACE(value);
        writeInstall();
        QFile ini(program + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QByteArray("ArchiveEncryption=") + value + "\r\n");
        ini.close();
        writeSettings("FIRMA24.P", "Kopiraj1=0\r\nFTP=1\r\nID=1\r\n");
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Vrednost ArchiveEncryption=") + value +
                                   " v [Install] datoteke"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("ni traditional ali aes256")) << r.err.toStdString();
        EXPECT_TRUE(QDir(root + "PRENOS").entryList({"*.zip", "*.ZIP"}, QDir::Files).isEmpty())
            << "the run prepared an archive";
    }
}

// With Message on and no Email, the upload is followed by the notification over SMTP to the
// addresses the service folder names, and only then by the upload's success message.
// A socket listening on 127.0.0.1 that accepts nothing: a connection made to it waits in its
// queue, so that a test can tell afterwards whether anything connected.
class SilentListener
{
public:
    SilentListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }
    bool connected() const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

private:
    int m_fd;
    int m_port = 0;
};

// The whole delivery (account downloads over HTTPS, the FTP upload, the SMTP notification)
// connects directly: proxies named in the environment, which would receive the FTP login in
// clear text, are never asked.
TEST_F(HeadlessRun, UploadWithMessageSendsTheNotificationOverSmtpPassingNoProxy)
{
    const SilentListener proxy; // a request through it would never be delivered
    ASSERT_GT(proxy.port(), 0);
    const QString proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTPS_PROXY",
                             "FTP_PROXY", "ALL_PROXY", "HTTP_PROXY"})
        extraEnvironment.insert(QString::fromLatin1(name), proxyUrl);

    QString error;
    auto smtp =
        smtptest::startSmtp({"--starttls", "--user", "obvestila", "--password", "Smtp-geslo-9"},
                            tmp.path() + "/mail", &error);
    ASSERT_TRUE(smtp) << error.toStdString();
    // Proxy empty: direct connections, whatever the environment names.
    const DeliveryServers servers = startDeliveryServers(
        "SmtpAccountFile=Obvestila.SMTP\r\nSenderAddress=prenos@karven.example\r\nProxy=\r\n");
    ASSERT_TRUE(servers.ftp && servers.web);
    const QString smtpAccount =
        QStringList{"127.0.0.1", "obvestila", "Smtp-geslo-9", QString::number(smtp->port()),
                    "3",         "2"}
            .join(QChar(1));
    writeText(tmp.path() + "/web/prenos/obvestila.smtp",
              tovo::scrambleBytes(smtpAccount.toUtf8(), kKey).toLatin1());
    const QString addresses = "racunovodja@servis.example, vodja@servis.example";
    writeText(servers.ftpRoot + "/prenosi/SERVIS1/SERVIS1.mail", addresses.toUtf8() + "\r\n");
    writeSettings("FIRMA24.P", "Kopiraj1=0\r\nAskDate=1\r\nDatumod=01.01.2024\r\nFTP=1\r\n"
                               "Message=1\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");

    const Result r = run({"--run", "--data-set", "FIRMA24.P", "--end-date", "31.12.2025"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const qsizetype notified = r.err.indexOf(
        "Obvestilo o prepisu podatkov je bilo poslano po elektronski pošti na naslov " + addresses +
        ".");
    EXPECT_GE(notified, 0) << r.err.toStdString();
    EXPECT_GT(r.err.indexOf("Prepis podatkov je uspešno končan."), notified) << r.err.toStdString();

    const auto mails = smtptest::receivedMails(tmp.path() + "/mail");
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(smtptest::toStrings(mails[0].envelope["rcpt_tos"]),
              QStringList({"racunovodja@servis.example", "vodja@servis.example"}));
    EXPECT_EQ(mails[0].envelope["auth_login"].toString(), "obvestila");
    EXPECT_EQ(mails[0].envelope["tls"].toString(), "TLSv1.3");
    const QString subject = mails[0].mail["subject"].toString();
    const QString company = mails[0].mail["from_name"].toString();
    EXPECT_FALSE(company.isEmpty());
    EXPECT_EQ(subject, "Podatki stranke " + company + ", izdani do 31.12.2025");
    EXPECT_EQ(mails[0].mail["from_address"].toString(), "prenos@karven.example");

    for (const QString& secret : {QString("Smtp-geslo-9"), QString::number(smtp->port())})
        EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(proxy.connected()) << "a request went to the environment's proxy";
}

// A notification that did not go after a confirmed upload never ends as a success for a
// scheduler: a wrong password, a server that wants TLS the account does not name, and a
// refused recipient each end with 5, the line of its own before the final message, and a
// record that says the notification was refused; the archive stays on the server.
TEST_F(HeadlessRun, ANotificationThatDidNotGoEndsWithItsOwnCode)
{
    QString error;
    auto smtp = smtptest::startSmtp({"--starttls", "--user", "obvestila", "--password",
                                     "Smtp-geslo-9", "--refuse", "zavrnjen@servis.example"},
                                    tmp.path() + "/mail", &error);
    ASSERT_TRUE(smtp) << error.toStdString();
    const DeliveryServers servers = startDeliveryServers(
        "SmtpAccountFile=Obvestila.SMTP\r\nSenderAddress=prenos@karven.example\r\nProxy=\r\n");
    ASSERT_TRUE(servers.ftp && servers.web);
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMessage=1\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");
    const QString kNotSent = "Arhiv je prispel na strežnik, obvestila o prenosu pa ni bilo "
                             "mogoče poslati. Sporočite računovodskemu servisu, da so podatki na "
                             "strežniku.";
    const struct
    {
        const char* title;
        const char* password;
        const char* encryption; // the account's mode: 3 STARTTLS required, 0 plain
        const char* address;
        const char* told; // the notification's own message
    } cases[] = {
        {"a wrong password", "Napačno-geslo", "3", "racunovodja@servis.example",
         "Strežnik je zavrnil prijavo"},
        {"a server that wants TLS", "Smtp-geslo-9", "0", "racunovodja@servis.example", ""},
        {"a refused recipient", "Smtp-geslo-9", "3", "zavrnjen@servis.example",
         "Strežnik je zavrnil prejemnika sporočila"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString account =
            QStringList{"127.0.0.1",  "obvestila", c.password, QString::number(smtp->port()),
                        c.encryption, "2"}
                .join(QChar(1));
        writeText(tmp.path() + "/web/prenos/obvestila.smtp",
                  tovo::scrambleBytes(account.toUtf8(), kKey).toLatin1());
        writeText(servers.ftpRoot + "/prenosi/SERVIS1/SERVIS1.mail",
                  QByteArray(c.address) + "\r\n");
        const QString report = tmp.path() + "/report.json";
        QFile::remove(report);
        const Result r = run({"--run", "--data-set", "FIRMA24.P", "--report", report});
        EXPECT_EQ(r.exitCode, 5) << r.err.toStdString();
        const qsizetype told = r.err.indexOf(QString::fromUtf8(c.told));
        EXPECT_GE(told, 0) << r.err.toStdString();
        const qsizetype line = r.err.indexOf(kNotSent);
        EXPECT_GT(line, told) << r.err.toStdString();
        EXPECT_GT(r.err.indexOf("Prepis podatkov je uspešno končan."), line) << r.err.toStdString();
        const QJsonObject record = QJsonDocument::fromJson(servertest::readFile(report)).object();
        EXPECT_EQ(record.value("outcome").toString(), "notificationFailed");
        EXPECT_EQ(record.value("notification").toString(), "refused");
        EXPECT_EQ(record.value("exitCode").toInt(), 5);
        // (The account's user name "obvestila" is taken out of the record wherever it stands.)
        EXPECT_TRUE(record.value("failure").toString().contains(
            "Sporočite računovodskemu servisu, da so podatki na strežniku."))
            << record.value("failure").toString().toStdString();
    }
    EXPECT_TRUE(smtptest::receivedMails(tmp.path() + "/mail").isEmpty());
    const QStringList stored = QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList({"*.zip"});
    EXPECT_EQ(stored.size(), 1) << stored.join(' ').toStdString();
}

// An office behind a proxy: --proxy names it for this run (in place of install.ini's Proxy),
// install.ini gives its login, the password scrambled. The whole delivery goes through it in
// tunnels and the environment's proxies stay unasked; a wrong password ends the run with the
// proxy's reason before the failure message.
TEST_F(HeadlessRun, TheProxyOfTheCommandLineCarriesTheDeliveryWithTheLoginOfInstallIni)
{
    const SilentListener environmentProxy;
    ASSERT_GT(environmentProxy.port(), 0);
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy"})
        extraEnvironment.insert(QString::fromLatin1(name),
                                QStringLiteral("http://127.0.0.1:%1").arg(environmentProxy.port()));
    const struct
    {
        const char* name;
        QString password; // the one install.ini gives
        int exitCode;
        QString told; // on standard output, besides the outcome
    } cases[] = {
        {"the proxy's password", QStringLiteral("Proxy-geslo-3"), 0, QString()},
        {"a wrong password", QStringLiteral("napacno"), 1,
         QStringLiteral("Posredniški strežnik (proxy) zahteva prijavo ali pa jo je zavrnil "
                        "(ProxyUser, ProxyPassword).")},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString proxyFolder = tmp.path() + QStringLiteral("/proxy%1").arg(++folder);
        QDir().mkpath(proxyFolder);
        QString error;
        const servertest::ProxyDaemon proxy =
            servertest::startTinyproxy(proxyFolder, {"BasicAuth pisarna Proxy-geslo-3"}, &error);
        ASSERT_TRUE(proxy.server) << error.toStdString();
        writeInstall();
        const DeliveryServers servers = startDeliveryServers(
            "Proxy=none\r\nProxyUser=pisarna\r\nProxyPassword=" +
            tovo::scrambleBytes(c.password.toUtf8(), kKey).toLatin1() + "\r\n");
        ASSERT_TRUE(servers.ftp && servers.web);
        writeSettings("FIRMA24.P", "Kopiraj1=0\r\nAskDate=1\r\nDatumod=01.01.2024\r\nFTP=1\r\n"
                                   "Message=0\r\nID=1\r\nServis=" +
                                       tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");

        const Result r = run({"--run", "--data-set", "FIRMA24.P", "--end-date", "31.12.2025",
                              "--retries", "1", "--proxy", proxy.url});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << r.out.toStdString();
        const QString log = QString::fromUtf8(servertest::readFile(proxyFolder + "/tinyproxy.log"));
        if (c.exitCode == 0) {
            EXPECT_TRUE(r.err.contains("Prepis podatkov je uspešno končan."))
                << r.err.toStdString();
            EXPECT_TRUE(
                log.contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(servers.web->port())))
                << log.toStdString();
            EXPECT_TRUE(
                log.contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(servers.ftp->port())))
                << log.toStdString();
        } else {
            EXPECT_TRUE(r.out.contains(c.told)) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains("Prepis podatkov ni bil uspešen!")) << r.err.toStdString();
        }
        for (const QString& secret : {c.password, QStringLiteral("pisarna"), proxy.url})
            EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret)) << secret.toStdString();
    }
    EXPECT_FALSE(environmentProxy.connected()) << "a request went to the environment's proxy";
}

// An unusable proxy setting stops the run before anything is prepared, with a message that
// does not repeat the value (it may hold a login).
TEST_F(HeadlessRun, AnUnusableProxySettingStopsTheRunAndDoesNotRepeatTheValue)
{
    const QString withLogin = QStringLiteral("http://pisarna:Skrito-9@127.0.0.1:3128");
    const struct
    {
        const char* name;
        QByteArray install;  // install.ini's Proxy line
        QStringList options; // further options
        int exitCode;
        QString told;
    } cases[] = {
        {"install.ini",
         "Proxy=" + withLogin.toUtf8() + "\r\n",
         {},
         1,
         QStringLiteral("ne sme vsebovati uporabniškega imena ali gesla")},
        {"install.ini",
         "Proxy=posrednik\r\n",
         {},
         1,
         QStringLiteral("Vrednost Proxy v [Install] datoteke")},
        {"--proxy",
         {},
         {"--proxy", withLogin},
         2,
         QStringLiteral("Vrednost --proxy ne sme vsebovati uporabniškega imena ali gesla")},
        {"--proxy",
         {},
         {"--proxy", "ftp://127.0.0.1:21"},
         2,
         QStringLiteral("Vrednost --proxy ni none, system ali naslov")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeInstall();
        QFile ini(program + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(c.install);
        ini.close();
        writeSettings("FIRMA24.P", "Kopiraj1=0\r\nFTP=1\r\nID=1\r\n");
        const Result r = run(QStringList{"--run", "--data-set", "FIRMA24.P"} + c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.told)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Skrito-9") || r.err.contains("Skrito-9"));
        EXPECT_TRUE(QDir(root + "PRENOS").entryList({"*.zip", "*.ZIP"}, QDir::Files).isEmpty())
            << "the run prepared an archive";
    }
}

// Faults that may pass are tried again, each wait announced on standard error; a run whose
// tries are used up has an exit code of its own, and a refused login is not tried again.
TEST_F(HeadlessRun, FaultsOfTheLineAreTriedAgainAndUsedUpTriesHaveTheirOwnExitCode)
{
    const QByteArray upload = "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                              tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n";
    const struct
    {
        const char* title;
        QStringList ftpOptions;
        QString accountPassword;
        QStringList moreArgs;
        int exitCode;
        QStringList announced; // on standard error, in this order
        int logins;            // connections that logged in
    } cases[] = {
        {"cut twice, then whole",
         {"--cut-stores", "2", "--cut-at", "1000"},
         "Ftp-geslo-7",
         {"--retry-wait", "0"},
         0,
         {"Ponovni poskus 2 od 5 čez 0 s ...", "Ponovni poskus 3 od 5 čez 0 s ..."},
         3},
        {"busy on every try",
         {"--answer", "STOR:451:99"},
         "Ftp-geslo-7",
         {"--retries", "2", "--retry-wait", "0"},
         6,
         {"Strežnik začasno ni mogel opraviti ukaza (odgovor 451). Ponovni poskus 2 od 2 čez 0 s "
          "...",
          "Prepis podatkov ni bil uspešen!"},
         2},
        {"login refused", {}, "napačno-geslo", {"--retry-wait", "0"}, 1, {"ni uspela"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QDir(tmp.path() + "/ftp").removeRecursively(); // the service folder of the case before
        const DeliveryServers servers = startDeliveryServers({}, c.ftpOptions, c.accountPassword);
        ASSERT_TRUE(servers.ftp && servers.web);
        writeSettings("FIRMA24.P", upload);
        const Result r = run(QStringList{"--run", "--data-set", "FIRMA24.P"} + c.moreArgs);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << r.out.toStdString();
        qsizetype at = 0;
        for (const QString& part : c.announced) {
            at = r.err.indexOf(part, at);
            EXPECT_GE(at, 0) << part.toStdString() << " in order in\n" << r.err.toStdString();
        }
        EXPECT_EQ(r.err.count("Ponovni poskus"), c.logins > 0 ? c.logins - 1 : 0)
            << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Ponovni poskus")); // announced on standard error only
        QFile log(tmp.path() + "/ftp.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString commands = QString::fromUtf8(log.readAll());
        EXPECT_EQ(commands.count("PASS "), std::max(c.logins, 1)) << commands.toStdString();
        log.close();
        QFile::remove(tmp.path() + "/ftp.log");
        const QStringList stored =
            QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files);
        EXPECT_EQ(stored.size(), c.exitCode == 0 ? 1 : 0) << stored.join(' ').toStdString();
        // The history's newest record counts the connections and names the exit code.
        const QList<QByteArray> lines =
            servertest::readFile(root + "FIRMA24.P/ZGODOVINA.JSONL").trimmed().split('\n');
        const QJsonObject record = QJsonDocument::fromJson(lines.last()).object();
        EXPECT_EQ(record.value("exitCode").toInt(), c.exitCode);
        EXPECT_EQ(record.value("delivery").toObject().value("tries").toInt(),
                  std::max(c.logins, 1));
        writeInstall(); // anew for the next case's servers
    }
}

// An account service that answers one byte a second is slow, not wrong: each try ends as a
// time-out, which may pass, so it is tried again; with the tries used up the run says the
// service does not respond and ends with the code of used-up tries. No FTP login is tried.
TEST_F(HeadlessRun, ASlowAccountServiceIsATimeOutTriedAgainUntilTheTriesAreUsedUp)
{
    const QByteArray upload = "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                              tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n";
    const DeliveryServers servers =
        startDeliveryServers({}, {}, "Ftp-geslo-7", {"--drip", "/prenos/qvt.ftp"});
    ASSERT_TRUE(servers.ftp && servers.web);
    writeSettings("FIRMA24.P", upload);
    const Result r =
        run({"--run", "--data-set", "FIRMA24.P", "--retries", "2", "--retry-wait", "0"});
    EXPECT_EQ(r.exitCode, 6) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.split('\n').contains(
        QStringLiteral("Strežnik s podatki za prenos se ne odziva. Preverite internetno povezavo "
                       "in poskusite znova.")))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Strežnik se ni odzval v predpisanem času. Ponovni "
                                              "poskus 2 od 2 čez 0 s ...")))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count("Ponovni poskus"), 1) << r.err.toStdString();
    EXPECT_FALSE(servertest::readFile(tmp.path() + "/ftp.log").contains("PASS "));
    const QList<QByteArray> lines =
        servertest::readFile(root + "FIRMA24.P/ZGODOVINA.JSONL").trimmed().split('\n');
    const QJsonObject record = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(record.value("exitCode").toInt(), 6);
}

// Every way an upload can fall short, as the clerk reads it: the line that says why, then
// "Prepis podatkov ni bil uspešen!" (or the general error report), and the exit code. The
// history's record keeps the reason too. A server that renames nothing still gets the archive.
TEST_F(HeadlessRun, EveryUploadThatFallsShortSaysWhyAndExitsWithItsCode)
{
    const QString kFailed = QStringLiteral("Prepis podatkov ni bil uspešen!");
    const QString kFinished = QStringLiteral("Konec prepisovanja...");
    const QByteArray upload = "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                              tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n";
    enum class Account
    {
        Published,
        Garbage, // the service answers with a page that is no account
    };
    const struct
    {
        const char* title;
        QStringList ftpOptions;
        Account account;
        QByteArray settings;
        bool serviceFolder;
        QString reason; // the line that says why, on standard output (empty: none)
        QString told;   // on standard error before the last message (empty: none)
        QString last;   // the last line on standard error
        int exitCode;
    } cases[] = {
        {"the account service sends no account",
         {},
         Account::Garbage,
         upload,
         true,
         "Strežnik s podatki za prenos ni poslal uporabnih podatkov za prenos na strežnik FTP.",
         {},
         kFailed,
         1},
        {"the server refuses every store",
         {"--answer", "STOR:553:99"},
         Account::Published,
         upload,
         true,
         "Prenos arhiva na strežnik FTP ni uspel: Strežnik je zavrnil shranjevanje datoteke.",
         {},
         kFailed,
         1},
        {"the server keeps half the file",
         {"--short-store"},
         Account::Published,
         upload,
         true,
         "Arhiv, ki ga je shranil strežnik, ni enako velik kot arhiv na tem računalniku.",
         {},
         kFailed,
         1},
        {"the service folder is missing",
         {},
         Account::Published,
         upload,
         false,
         {},
         "Izhodna mapa ne obstaja!",
         kFailed,
         1},
        {"FTP chosen without a transfer code",
         {},
         Account::Published,
         "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\n",
         true,
         "Za pošiljanje na FTP strežnik v nastavitvah manjka koda za prenos. Arhiv ostaja v "
         "izhodni mapi.",
         {},
         kFailed,
         1},
        {"the server renames nothing",
         {"--perm", "elrw"},
         Account::Published,
         upload,
         true,
         "Strežnik ne dovoli preimenovanja, zato se arhiv shrani neposredno pod končnim "
         "imenom...",
         {},
         QStringLiteral("Prepis podatkov je uspešno končan."),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QDir(tmp.path() + "/ftp").removeRecursively(); // the service folder of the case before
        const DeliveryServers servers = startDeliveryServers({}, c.ftpOptions);
        ASSERT_TRUE(servers.ftp && servers.web);
        if (c.account == Account::Garbage)
            writeText(tmp.path() + "/web/prenos/qvt.ftp", "<html>Vzdrževanje strežnika</html>");
        if (!c.serviceFolder)
            QDir(servers.ftpRoot + "/prenosi/SERVIS1").removeRecursively();
        writeSettings("FIRMA24.P", c.settings);
        const Result r = run({"--run", "--data-set", "FIRMA24.P", "--retry-wait", "0"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << r.out.toStdString();
        const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
        const QStringList err = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(err.isEmpty());
        EXPECT_EQ(err.last().toStdString(), c.last.toStdString()) << r.err.toStdString();
        if (!c.told.isEmpty()) {
            EXPECT_TRUE(r.err.startsWith(c.told)) << r.err.toStdString();
        } else if (c.exitCode != 0) {
            EXPECT_EQ(err.size(), 1) << r.err.toStdString();
        }
        if (!c.reason.isEmpty()) {
            const qsizetype at = out.indexOf(c.reason);
            ASSERT_GE(at, 0) << r.out.toStdString();
            // The reason is the last word of the upload, or of the run where none was tried,
            // before the line that says the run failed.
            if (c.exitCode != 0) {
                EXPECT_TRUE(out.value(at + 1) == kFinished || at == out.size() - 2)
                    << r.out.toStdString();
                EXPECT_EQ(out.last(), QStringLiteral("Prenos ni uspel.")) << r.out.toStdString();
            }
        }
        // The history's newest record says the same.
        const QList<QByteArray> lines =
            servertest::readFile(root + "FIRMA24.P/ZGODOVINA.JSONL").trimmed().split('\n');
        const QJsonObject record = QJsonDocument::fromJson(lines.last()).object();
        EXPECT_EQ(record.value("exitCode").toInt(), c.exitCode);
        const QString failure = record.value("failure").toString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            const QJsonObject confirmation =
                record.value("delivery").toObject().value("confirmation").toObject();
            EXPECT_TRUE(confirmation.value("storedDirectly").toBool());
            const QStringList stored =
                QDir(servers.ftpRoot + "/prenosi/SERVIS1").entryList(QDir::Files);
            const QString name = confirmation.value("name").toString();
            ASSERT_TRUE(stored.contains(name)) << stored.join(' ').toStdString();
            EXPECT_EQ(servertest::readFile(servers.ftpRoot + "/prenosi/SERVIS1/" + name),
                      servertest::readFile(root + "PRENOS/FIRMA24P.ZIP"));
        } else {
            EXPECT_TRUE(failure.startsWith(c.reason.isEmpty() ? c.told : c.reason))
                << failure.toStdString();
            EXPECT_TRUE(failure.endsWith(kFailed)) << failure.toStdString();
        }
        QFile::remove(tmp.path() + "/ftp.log");
        writeInstall(); // anew for the next case's servers
    }
}

// A whole scheduled run against FTP servers that nobody on the team wrote: ProFTPD confirms
// the archive by its SHA-256 (HASH), vsftpd, which has no MLSD, by its size, and so does
// inetutils ftpd, which refuses the name list of the empty service folder.
TEST_F(HeadlessRun, WholeRunsAgainstProftpdVsftpdAndInetutilsFtpd)
{
    using servertest::TestCertificates;
    using servertest::TestServer;
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_FALSE(certs.caCert.isEmpty());
    const struct
    {
        const char* title;
        servertest::FtpDaemon (*start)(const QString&, const QString&, QString*);
        const char* confirmation;
        const char* checkCommand; // as the server's log shows it; null: it keeps no log
        const char* seenBy;       // the record's confirmation kind and server-side hash
        const char* hashKind;
    } cases[] = {
        {"ProFTPD",
         [](const QString& f, const QString& r, QString* e) {
             return servertest::startProftpd(f, r, e);
         },
         "Arhiv je na strežniku, preverjeno z SHA-256.", "HASH ", "listing", "SHA-256"},
        {"vsftpd",
         [](const QString& f, const QString& r, QString* e) {
             return servertest::startVsftpd(f, r, e);
         },
         "Arhiv je na strežniku, preverjeno z velikostjo datoteke.", "SIZE ", "size", nullptr},
        {"inetutils-ftpd", &servertest::startInetutilsFtpd,
         "Arhiv je na strežniku, preverjeno z velikostjo datoteke.", nullptr, "size", nullptr},
    };
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString place = tmp.path() + "/" + c.title;
        QDir().mkpath(place + "/ftp/prenosi/SERVIS1");
        QDir().mkpath(place + "/daemon");
        QString error;
        const servertest::FtpDaemon daemon = c.start(place + "/daemon", place + "/ftp", &error);
        ASSERT_TRUE(daemon.server) << error.toStdString();
        const QString account = QString("127.0.0.1;%1;%2;%3;prenosi")
                                    .arg(daemon.user, daemon.password)
                                    .arg(daemon.server->port());
        writeText(place + "/web/prenos/qvt.ftp",
                  tovo::scrambleBytes(account.toUtf8(), kKey).toLatin1());
        const auto web = TestServer::start(
            "https_server.py",
            {"--root", place + "/web", "--cert", certs.serverCert, "--key", certs.serverKey},
            &error);
        ASSERT_TRUE(web) << error.toStdString();
        writeInstall();
        QFile ini(program + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(
            QString("AccountUrl=https://127.0.0.1:%1/prenos/\r\nCaBundle=%2\r\nFtpTls=off\r\n")
                .arg(web->port())
                .arg(certs.caCert)
                .toUtf8());
        ini.close();

        const QString report = place + "/report.json";
        const Result r =
            run({"--run", "--data-set", "FIRMA24.P", "--retry-wait", "0", "--report", report});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.confirmation)) << r.out.toStdString();
        const QStringList stored = QDir(place + "/ftp/prenosi/SERVIS1").entryList(QDir::Files);
        ASSERT_EQ(stored.size(), 1) << stored.join(' ').toStdString();
        EXPECT_TRUE(stored.first().endsWith("1.zip"));
        QFile local(root + "PRENOS/FIRMA24P.ZIP");
        QFile remote(place + "/ftp/prenosi/SERVIS1/" + stored.first());
        ASSERT_TRUE(local.open(QIODevice::ReadOnly) && remote.open(QIODevice::ReadOnly));
        EXPECT_EQ(local.readAll(), remote.readAll());
        if (c.checkCommand) {
            const QString log = QString::fromUtf8(servertest::readFile(daemon.commandLog));
            EXPECT_TRUE(log.contains(QString(c.checkCommand) + stored.first() + ".part"))
                << log.toStdString();
        }

        // The run's record says how the archive was confirmed, in one try.
        const QJsonObject delivery = QJsonDocument::fromJson(servertest::readFile(report))
                                         .object()
                                         .value("delivery")
                                         .toObject();
        const QJsonObject confirmation = delivery.value("confirmation").toObject();
        EXPECT_EQ(confirmation.value("kind").toString(), c.seenBy);
        EXPECT_EQ(confirmation.value("name").toString(), stored.first());
        EXPECT_EQ(confirmation.value("size").toInteger(), local.size());
        if (c.hashKind)
            EXPECT_EQ(confirmation.value("hashKind").toString(), c.hashKind);
        else
            EXPECT_TRUE(confirmation.value("hashKind").isNull());
        EXPECT_EQ(delivery.value("tries").toInt(), 1);
    }
}

TEST(HeadlessHelp, DescribesTheRunInSlovenian)
{
    QProcess p;
    p.start(TOVO_BINARY_DIR "/tovo/tovo", {"--help"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* option : {"--run", "--data-set", "--end-date", "--root", "--retries",
                               "--retry-wait", "--lock-wait"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
    // The program by its name, not by the path it was started from.
    EXPECT_TRUE(help.startsWith("Uporaba: tovo ")) << help.toStdString();
    for (const char* group :
         {"\nPrenos:\n", "\nZgodovina:\n", "\nUrnik:\n", "\nPosodobitev:\n", "\nPrimeri:\n"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(group))) << group << help.toStdString();
    EXPECT_EQ(help.count("\n  tovo --"), 3) << help.toStdString();
    // Every exit code of a run is explained.
    const QString flat = help.simplified();
    for (const char* code :
         {"0 opravljeno (pri --run: dostavljeno)", "1 ni preneseno", "2 neuporabna ukazna vrstica",
          "3 arhiv je poškodovan ali nepopoln", "4 arhiv je narejen, e-pošta pa ni prišla",
          "5 dostavljeno, obvestilo po e-pošti pa ni", "6 povezava ali strežnik je odpovedal",
          "7 prenos istih podatkov že poteka", "8 prekinjeno", "9 napaka namestitve",
          "10 sistem urnika ni spremenil"}) {
        EXPECT_TRUE(flat.contains(QString::fromUtf8(code))) << code << "\n" << help.toStdString();
    }
    EXPECT_LE(help.count('\n'), 70) << "a help that no longer fits a screen or two";
    // No description is left in English.
    for (const char* english : {"Displays", "Print the", "Perform one", "default:", "Exit code"})
        EXPECT_FALSE(help.contains(QLatin1String(english))) << english;

    p.start(TOVO_BINARY_DIR "/tovo/tovo", {"--run", "--bogus"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).trimmed(), "Neznana možnost 'bogus'.");
}

// A whole scheduled run over SFTP (Protocol=sftp) against OpenSSH's sshd: delivered with the
// server's host key in the record; a changed key or none stops the run, what the clerk reads
// says why, and nothing reaches the server.
TEST_F(HeadlessRun, WholeRunsOverSftpWithThePinnedHostKey)
{
    using servertest::TestCertificates;
    using servertest::TestServer;
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_FALSE(certs.caCert.isEmpty());
    enum class Pin
    {
        ServersKey,
        OtherKey,
        None
    };
    const struct
    {
        const char* title;
        Pin pin;
        int exitCode;
        const char* reads; // on stdout when delivered, else on stderr; %1: the fingerprint
        bool stored;
    } cases[] = {
        {"delivered", Pin::ServersKey, 0,
         "Arhiv je na strežniku, preverjeno z imenom in velikostjo v seznamu.", true},
        {"changed key", Pin::OtherKey, 1,
         "Strežnik SFTP se je izkazal s ključem %1, ki ga nastavitev SftpHostKey", false},
        {"no key", Pin::None, 1,
         "Za prenos SFTP v datoteki install.ini ni ključa strežnika (SftpHostKey).", false},
    };
    writeSettings("FIRMA24.P", "Kopiraj1=1\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                                   tovo::scrambleBytes("SERVIS1", kKey).toLatin1() + "\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString place = tmp.path() + "/sftp " + c.title;
        QDir().mkpath(place + "/home/prenosi/SERVIS1");
        QDir().mkpath(place + "/daemon");
        QString error;
        const servertest::SshDaemon daemon =
            servertest::startSshd(place + "/daemon", place + "/home", {"ed25519"}, &error);
        if (!daemon.server && error.contains("needs root"))
            GTEST_SKIP() << error.toStdString();
        ASSERT_TRUE(daemon.server) << error.toStdString();
        const QString account = QString("127.0.0.1;%1;%2;%3;prenosi")
                                    .arg(daemon.user, daemon.password)
                                    .arg(daemon.server->port());
        writeText(place + "/web/prenos/qvt.ftp",
                  tovo::scrambleBytes(account.toUtf8(), kKey).toLatin1());
        const auto web = TestServer::start(
            "https_server.py",
            {"--root", place + "/web", "--cert", certs.serverCert, "--key", certs.serverKey},
            &error);
        ASSERT_TRUE(web) << error.toStdString();
        QString pinned;
        if (c.pin == Pin::ServersKey) {
            pinned = daemon.hostKeys.first();
        } else if (c.pin == Pin::OtherKey) {
            QProcess keygen;
            keygen.start("/usr/bin/ssh-keygen",
                         {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", place + "/other"});
            keygen.waitForFinished(-1);
            pinned = QString::fromUtf8(servertest::readFile(place + "/other.pub")).trimmed();
        }
        writeInstall();
        QFile ini(program + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QString("AccountUrl=https://127.0.0.1:%1/prenos/\r\nCaBundle=%2\r\n"
                          "Protocol=sftp\r\nSftpHostKey=%3\r\n")
                      .arg(web->port())
                      .arg(certs.caCert, pinned)
                      .toUtf8());
        ini.close();

        const QString report = place + "/report.json";
        const Result r =
            run({"--run", "--data-set", "FIRMA24.P", "--retry-wait", "0", "--report", report});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << r.out.toStdString();
        const QString reads = QString(c.reads).replace("%1", daemon.fingerprints.first());
        EXPECT_TRUE((c.stored ? r.out : r.err).contains(reads))
            << r.err.toStdString() << r.out.toStdString();
        const QStringList stored = QDir(place + "/home/prenosi/SERVIS1").entryList(QDir::Files);
        ASSERT_EQ(stored.size(), c.stored ? 1 : 0) << stored.join(' ').toStdString();
        const QJsonObject delivery = QJsonDocument::fromJson(servertest::readFile(report))
                                         .object()
                                         .value("delivery")
                                         .toObject();
        if (c.stored) {
            QFile local(root + "PRENOS/FIRMA24P.ZIP");
            QFile remote(place + "/home/prenosi/SERVIS1/" + stored.first());
            ASSERT_TRUE(local.open(QIODevice::ReadOnly) && remote.open(QIODevice::ReadOnly));
            EXPECT_EQ(local.readAll(), remote.readAll());
            EXPECT_EQ(delivery.value("route").toString(), "sftp");
            EXPECT_EQ(delivery.value("hostKey").toString(), daemon.fingerprints.first());
            EXPECT_EQ(delivery.value("tries").toInt(), 1);
        }
    }
}

} // namespace
