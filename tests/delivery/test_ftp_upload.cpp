// The upload into the service folder against a real FTP server (pyftpdlib) and a real
// account service (HTTPS), both on 127.0.0.1.

#include "ftp_upload_fixture.h"

#include <QElapsedTimer>

using namespace uploadtest;

namespace {

// Ends the progress list when upload() gives true, and also when it gives false after reaching the
// FTP server, as the missing-folder and failed-transfer tests expect. Runs that end in an error
// status, or that stop for want of an account or an archive, end without it.
const QString kFinished = QStringLiteral("Konec prepisovanja...");
// The order matters: the list is compared whole, and the missing-folder test picks entries by
// index. That test expects entries 0 and 1 and then kFinished, so entry 2, the successful login,
// is shown once the service folder has been found and not before.
const QStringList kAllLines{"Prepis podatkov na FTP strežnik...",
                            "Prijava na strežnik...",
                            "Prijava na strežnik uspešna...",
                            "Začetek prepisovanja...",
                            "Arhiv je na strežniku, preverjeno z imenom in velikostjo v seznamu.",
                            kFinished};

// upload() has three outcomes that the tests keep apart: an error status, false for a failure
// already told to the operator, and true for a confirmed archive. This run takes the last one on a
// first try, and pins down what the operator sees and which commands the server gets.
TEST_F(FtpUploadTest, StoresTheArchiveByteForByteInTheServiceFolderOfTheLoginFolder)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    startServers();
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    // Comparing the whole content catches damage that the upload's own check by name and size
    // would let through.
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_EQ(op.lines, kAllLines);
    EXPECT_TRUE(op.messages.isEmpty());
    // Hidden, the archive's size as maximum, shown at 0 for the transfer, hidden at the end.
    EXPECT_EQ(op.barSettings(), (QStringList{"barVisible:1:0", "barVisible:2:0", "barMax:1:307200",
                                             "barVisible:1:1", "barVisible:1:0"}));
    // 300 * 1024 is 307200, the maximum set by barMax:1:307200 above, so the bar ends exactly
    // full.
    EXPECT_EQ(op.barPosition[1], 300 * 1024);
    EXPECT_GT(op.events, 5);
    // Stored under the temporary name, then renamed; never an append, never resumed in a
    // first try, never stored under the final name.
    const QString log = serverLog();
    EXPECT_TRUE(log.contains("STOR " + kRemote + ".part\n")) << log.toStdString();
    // Both commands are in one search string, so RNTO has to follow RNFR directly. FTP requires
    // that order, and a command in between would cancel the rename.
    EXPECT_TRUE(log.contains("RNFR " + kRemote + ".part\nRNTO " + kRemote + "\n"));
    // The line break at the end is essential. Without it the text would also match the STOR of the
    // .part file, and the check would fail on a correct upload.
    EXPECT_FALSE(log.contains("STOR " + kRemote + "\n"));
    EXPECT_FALSE(log.contains("APPE"));
    EXPECT_FALSE(log.contains("REST"));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kRemote + ".part")));
    EXPECT_TRUE(confirmedAs(tovo::NameSeenBy::Listing));
    EXPECT_EQ(outcome.tries, 1);
    EXPECT_FALSE(outcome.retriesUsedUp);
    EXPECT_TRUE(op.retries.isEmpty());
}

// The root from the account comes before the service folder. Both prenosi/SERVIS1 and SERVIS1
// exist here, so an upload that ignored the root would still find a folder, and only the place of
// the stored file tells the two apart.
TEST_F(FtpUploadTest, WithARootTheFolderIsCheckedInsideItAndEnteredOneFolderAtATime)
{
    QDir().mkpath(dir.filePath("ftp/prenosi/SERVIS1"));
    QDir().mkpath(dir.filePath("ftp/SERVIS1")); // a decoy in the login folder
    ServerOptions options;
    options.root = QStringLiteral("prenosi");
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(readFile(dir.filePath("ftp/prenosi/SERVIS1/" + kRemote)), readFile(archive));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kRemote)));
    const QString log = serverLog();
    // One search string for both commands shows that the folders are entered one after the other,
    // each with its own CWD, instead of with a joined path such as prenosi/SERVIS1.
    EXPECT_TRUE(log.contains("CWD prenosi\nCWD SERVIS1\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("\\"));
}

// SERVIS1 exists in the login folder but not under the root. The upload must not fall back to it:
// the result is false with the same message as for a service folder that is missing without a
// root.
TEST_F(FtpUploadTest, ARootWithoutTheServiceFolderIsAMissingFolder)
{
    QDir().mkpath(dir.filePath("ftp/prenosi"));
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.root = QStringLiteral("prenosi");
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(*result);
    EXPECT_EQ(op.messages, QStringList{QStringLiteral(
                               "Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.")});
}

// One row pairs a folder that exists on the server with a service folder name that must be treated
// as missing, either because nothing matches it exactly or because it is not a plain folder name.
struct MissingFolderCase
{
    const char* name;
    const char* existing;  // folder made on the server
    QString serviceFolder; // what the transfer code unscrambles to
};

// Googletest builds a new fixture object for each row, so servers, recorded lines and outcome do
// not carry over from one row to the next.
class ServiceFolderMissing : public FtpUploadTest,
                             public testing::WithParamInterface<MissingFolderCase>
{
};

// A missing folder is an answer for the operator and not an error: the status is ok, the value is
// false, and the text appears as a message as well as ending the progress list early.
TEST_P(ServiceFolderMissing, ShowsTheMessageAndUploadsNothing)
{
    const MissingFolderCase& c = GetParam();
    // mkpath also makes the parents, so the row with a/SERVIS1 gets both folders.
    QDir().mkpath(dir.filePath(QStringLiteral("ftp/") + c.existing));
    startServers();
    const auto result = upload("try", c.serviceFolder);
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_FALSE(*result);
    EXPECT_EQ(op.messages, QStringList{QStringLiteral(
                               "Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.")});
    // The list goes from the login line straight to the closing line. The line for a successful
    // login is left out although the server was reached.
    EXPECT_EQ(op.lines, (QStringList{kAllLines[0], kAllLines[1], kFinished}));
    EXPECT_EQ(outcome.tries, 1); // a missing folder is not tried again
    EXPECT_FALSE(serverLog().contains("STOR"));
}

// Several rows name something the server could really enter: "..", "." and a/b would all pass a
// plain CWD. They still have to count as missing, because the service folder must be a single name
// inside the login folder. The row with a carriage return and line feed matters because those
// characters end an FTP command, so the rest of the name would be read as a second one.
INSTANTIATE_TEST_SUITE_P(
    Upload, ServiceFolderMissing,
    testing::Values(MissingFolderCase{"DiffersOnlyInCase", "servis1", "SERVIS1"},
                    MissingFolderCase{"Absent", "DRUGI", "SERVIS1"},
                    MissingFolderCase{"ParentFolder", "a/SERVIS1", ".."},
                    MissingFolderCase{"CurrentFolder", "SERVIS1", "."},
                    MissingFolderCase{"WithSeparator", "a/b", "a/b"},
                    MissingFolderCase{"WithBackslash", "SERVIS1", "a\\b"},
                    MissingFolderCase{"WithControlCharacter", "SERVIS1", "SERVIS1\r\nDELE x"},
                    MissingFolderCase{"EmptyName", "SERVIS1", ""}),
    [](const testing::TestParamInfo<MissingFolderCase>& info) {
        // The row's name becomes the end of the test's name, as in
        // Upload/ServiceFolderMissing.ShowsTheMessageAndUploadsNothing/Absent. Googletest
        // therefore needs it to be unique within the list and free of spaces and punctuation.
        return std::string(info.param.name);
    });

struct AddressFileCase
{
    const char* name;
    // Raw bytes and not a QString, because the rows differ in encoding and the upload has to work
    // that out from the bytes.
    QByteArray content;
    QString expected; // the notification address afterwards ("before" when unchanged)
};

class NotificationAddressFile : public FtpUploadTest,
                                public testing::WithParamInterface<AddressFileCase>
{
};

// The address file is optional help and never decides the upload: in each row the archive is
// stored and the result is true, whether or not the first line is accepted as an address.
TEST_P(NotificationAddressFile, FirstLineBecomesTheAddressWhenItCanBeOne)
{
    const AddressFileCase& c = GetParam();
    ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/SERVIS1.mail"), c.content));
    startServers();
    // A value that no row has in its file, so an address left alone can be told from one that was
    // set to something empty.
    notificationAddress = QStringLiteral("before");
    const QString workingFolder = QDir::currentPath();
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(notificationAddress, c.expected);
    // The file is read in memory: nothing lands in the program's working folder.
    EXPECT_FALSE(QFile::exists(QDir(workingFolder).filePath("SERVIS1.mail")));
}

// Byte E8 is č in code page 1250, and the plain letter after it makes the sequence invalid as
// UTF-8, so that row needs the code page. In the next row the mark EF BB BF is dropped and C4 8D
// is read as UTF-8 č. The last row starts with a good address but holds more than 70 * 1024 =
// 71680 bytes, over the limit of 65536, so the size of the whole file counts and not just its
// first line. When adding rows, note that a hex escape in C++ swallows any following letters a to
// f.
INSTANTIATE_TEST_SUITE_P(
    Upload, NotificationAddressFile,
    testing::Values(AddressFileCase{"TwoLines", "racunovodja@servis.si\r\ndrugi@servis.si\r\n",
                                    "racunovodja@servis.si"},
                    AddressFileCase{"TwoAddressesOneLine", "a@servis.si,b@servis.si",
                                    "a@servis.si,b@servis.si"},
                    AddressFileCase{"CodePage1250", "ra\xe8unovodja@servis.si\n",
                                    QStringLiteral("računovodja@servis.si")},
                    AddressFileCase{"Utf8WithByteOrderMark", "\xef\xbb\xbfra\xc4\x8d@servis.si\n",
                                    QStringLiteral("rač@servis.si")},
                    AddressFileCase{"EmptyFileKeepsTheAddress", "", "before"},
                    AddressFileCase{"ControlCharacterIgnored", "a@servis.si\x01x\n", "before"},
                    AddressFileCase{"MuchTooLongIgnored", QByteArray(5000, 'a'), "before"},
                    AddressFileCase{"FileOver64KiBIgnored",
                                    "a@servis.si\n" + QByteArray(70 * 1024, 'x'), "before"}),
    [](const testing::TestParamInfo<AddressFileCase>& info) {
        return std::string(info.param.name);
    });

// The address is not set beforehand, so this relies on the fixture starting with an empty one, and
// shows that a missing file neither changes it nor makes the upload fail.
TEST_F(FtpUploadTest, NoAddressFileKeepsTheAddress)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    startServers();
    const auto result = upload();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(*result);
    EXPECT_EQ(notificationAddress, QString());
}

TEST_F(FtpUploadTest, AnExistingRemoteFileIsReplaced)
{
    // The old file has 1048576 bytes and the archive 307200. If the new content were written over
    // the old without cutting it off, a tail of x would remain and the comparison below would
    // fail.
    ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/" + kRemote), QByteArray(1024 * 1024, 'x')));
    startServers();
    const auto result = upload();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(*result);
    EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
}

// One row sets up a server that misbehaves after the login, the sentence the operator must get,
// and the state the service folder must be left in.
struct FailedTransferCase
{
    const char* name;
    QStringList ftpOptions;
    QString reason; // the line before "Konec prepisovanja..."
    // Files in the service folder before the upload, and all it holds afterwards.
    QStringList present = {};
    // Left unset, it means the folder must end up exactly as it began, so a stray .part file fails
    // the row. It is optional because an empty list is itself a valid expectation.
    std::optional<QStringList> afterwards = std::nullopt; // when not `present`
};

class FailsAfterTheLogin : public FtpUploadTest,
                           public testing::WithParamInterface<FailedTransferCase>
{
};

// These failures come back as false with an ok status. The reason has to appear twice in the same
// words: as the last line but one of the progress list, and in outcome.reason.
TEST_P(FailsAfterTheLogin, GivesFalseWithItsReasonInTheProgressListAndLeavesNoFile)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    // The same short text goes into each file. In the row where the final name is already taken it
    // stands in for an older archive, and its size differs from the new one's.
    for (const QString& file : GetParam().present)
        ASSERT_TRUE(writeFile(dir.filePath("ftp/SERVIS1/" + file), "prejemnik@example.com\r\n"));
    ServerOptions options;
    options.ftp = GetParam().ftpOptions;
    startServers(options);
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_FALSE(*result);
    EXPECT_TRUE(op.messages.isEmpty());
    // Has to end the test when it fails, since the index size() - 2 below would otherwise fall
    // before the start of the list.
    ASSERT_GE(op.lines.size(), 2);
    EXPECT_EQ(op.lines.last(), kFinished);
    EXPECT_EQ(op.lines[op.lines.size() - 2].toStdString(), GetParam().reason.toStdString());
    EXPECT_EQ(outcome.reason.toStdString(), GetParam().reason.toStdString());
    // entryList sorts by name, so the expected lists must be in that order too: the archive first,
    // then the same name with .part.
    EXPECT_EQ(QDir(dir.filePath("ftp/SERVIS1")).entryList(QDir::Files),
              GetParam().afterwards.value_or(GetParam().present));
}

// In the first row 99 cuts outnumber the 3 tries, so no try gets through. FinalNameTakenForGood
// keeps both files, because the old archive may not be lost while the new one cannot take its
// name. RenameCopies ends with the archive under its final name and still gives false, as a part
// that survives a rename means the server did not do what was asked. In pyftpdlib's rights "elrdw"
// the letter f is absent, which refuses renaming, while d still lets the upload delete the short
// file.
INSTANTIATE_TEST_SUITE_P(
    Upload, FailsAfterTheLogin,
    testing::Values(FailedTransferCase{"DataConnectionCutOnEveryTry",
                                       {"--cut-stores", "99", "--cut-at", "150000"},
                                       "Prenos ni uspel v nobenem od 3 poskusov. "
                                       "Podatkovna povezava je bila prekinjena "
                                       "(odgovor 426)."},
                    // Neither a name list nor SIZE: nothing could confirm the archive.
                    FailedTransferCase{
                        "NoNameListNorSize",
                        {"--no-mlsd", "--nlst-needs-argument", "--answer", "SIZE:502:99"},
                        "Strežnik FTP ne pove, katere datoteke so v mapi servisa na "
                        "strežniku (ne da seznama datotek ne njihove velikosti), "
                        "zato prenosa arhiva ni mogoče potrditi."},
                    FailedTransferCase{"ShortFileStored",
                                       {"--short-store"},
                                       "Arhiv, ki ga je shranil strežnik, ni enako "
                                       "velik kot arhiv na tem računalniku."},
                    FailedTransferCase{"AddressFileRefused",
                                       {"--answer", "RETR:550:9"},
                                       "Datoteke z naslovom za obvestilo v mapi servisa "
                                       "na strežniku ni mogoče prebrati: Strežnik je "
                                       "zavrnil dostop.",
                                       {"SERVIS1.mail"}},
                    FailedTransferCase{"FinalNameTakenForGood",
                                       {"--refuse-rename-onto-existing", "--answer", "DELE:550:9"},
                                       "V mapi servisa na strežniku že je arhiv z istim "
                                       "imenom, ki ga strežnik ne dovoli zamenjati.",
                                       {kRemote},
                                       QStringList{kRemote, kRemote + ".part"}},
                    // After the rename the part must be gone and the archive there.
                    FailedTransferCase{"RenameCopies",
                                       {"--rename-copies"},
                                       "Strežnik je začasno datoteko kopiral namesto "
                                       "preimenoval, zato arhiv ni potrjen.",
                                       {},
                                       QStringList{kRemote}},
                    // On a server that renames nothing, a file stored under the final name
                    // that is not the archive does not stay there.
                    FailedTransferCase{"NoRenameAndTheFinalNameStoredShort",
                                       {"--perm", "elrdw", "--short-store-final"},
                                       "Arhiv, ki ga je shranil strežnik, ni enako velik kot "
                                       "arhiv na tem računalniku."},
                    FailedTransferCase{"RenameLosesTheFile",
                                       {"--rename-loses-file"},
                                       "Arhiva po preimenovanju ni v mapi servisa na "
                                       "strežniku pod končnim imenom ali ni enako velik."}),
    [](const testing::TestParamInfo<FailedTransferCase>& info) {
        return std::string(info.param.name);
    });

// Without an account that names a server, or without the archive, nothing is uploaded, and
// the one line shown says why.
TEST_F(FtpUploadTest, NoAccountOrNoArchiveSaysWhyInOneLine)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.accountless = true;
    startServers(options);
    // The service answers, but with a reply that is no account (a missing file: 404).
    auto result = upload();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(*result);
    const QString kNoFtpAccount =
        QStringLiteral("Strežnik s podatki za prenos ni poslal uporabnih podatkov za prenos na "
                       "strežnik FTP.");
    // The list holds this single line: neither the opening line of a transfer nor kFinished is
    // shown when there is no server to send to.
    EXPECT_EQ(op.lines, QStringList{kNoFtpAccount});
    EXPECT_EQ(outcome.reason, kNoFtpAccount);

    // A reply that is no scrambled account at all.
    op.lines.clear();
    // The running account service hands out this file, so replacing it changes the next reply
    // without a restart.
    ASSERT_TRUE(writeFile(dir.filePath("web/prenos/qvt.ftp"), "<html>Vzdrževanje</html>"));
    result = upload();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(*result);
    EXPECT_EQ(op.lines, QStringList{kNoFtpAccount});

    op.lines.clear();
    // Puts a valid account back, so that the archive removed below is the one thing left to stop
    // the third upload.
    ASSERT_TRUE(writeFile(dir.filePath("web/prenos/qvt.ftp"), scrambledAccount.toLatin1()));
    QFile::remove(archive);
    result = upload();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(*result);
    EXPECT_EQ(account.user, kUser); // the account was downloaded this time
    const QString kNoArchive =
        QStringLiteral("Arhiva FIRMA.ZIP na tem računalniku ni mogoče prebrati.");
    EXPECT_EQ(op.lines, QStringList{kNoArchive});
    EXPECT_EQ(outcome.reason, kNoArchive);
    EXPECT_TRUE(op.messages.isEmpty());
    // Covers all three uploads: the archive is checked before the FTP server is contacted, so not
    // even a login without a transfer may appear.
    EXPECT_TRUE(serverLog().isEmpty());
}

TEST_F(FtpUploadTest, AnAccountServiceThatNeverAnswersIsToldInOneLineWithoutItsAddress)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    startServers();
    // Read before the service is stopped, as the port is needed below to check that no text shown
    // to the operator contains it.
    const QString webPort = QString::number(web->port());
    web->stop(); // nothing answers at the account address any more
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_FALSE(*result);
    EXPECT_EQ(op.lines, QStringList{QStringLiteral("Strežnik s podatki za prenos se ne odziva. "
                                                   "Preverite internetno povezavo in poskusite "
                                                   "znova.")});
    // Neither address could be reached on any try: a fault of the line, tried again.
    EXPECT_TRUE(outcome.retriesUsedUp);
    // Three tries make two retries, because the first try is not counted as one.
    EXPECT_EQ(op.retries.size(), 2);
    EXPECT_FALSE(op.everything().contains(webPort));
    EXPECT_FALSE(op.everything().contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(serverLog().isEmpty());
}

// One row is a fault that ends in an error status. The last progress line tells how far the upload
// came: to the login, or just to the opening line when the port cannot be used.
struct ReportedErrorCase
{
    const char* name;
    const char* password;
    const char* port;   // null: the server's
    bool serverStopped; // nothing listens on the port
    const char* lastLine;
};

class ReachesTheErrorReport : public FtpUploadTest,
                              public testing::WithParamInterface<ReportedErrorCase>
{
};

// These failures are returned as an error status, whose text may travel further than the
// operator's screen. It must therefore say something, and neither it nor the recorded output may
// hold a part of the account.
TEST_P(ReachesTheErrorReport, WithAClearTextAndNothingOfTheAccount)
{
    const ReportedErrorCase& c = GetParam();
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.password = QString::fromUtf8(c.password);
    // A null pointer and an empty string differ here: null keeps the running server's port, while
    // "" really puts an empty port into the account.
    if (c.port)
        options.port = QString::fromUtf8(c.port);
    startServers(options);
    // Stopped after startServers, so the account still names a port that was in use a moment ago
    // and now refuses connections.
    if (c.serverStopped)
        ftp->stop();
    const auto result = upload();
    ASSERT_FALSE(result.ok());
    const QString text = QString::fromStdString(result.status().message());
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(op.lines.last(), QString::fromUtf8(c.lastLine));
    // Both passwords are listed because in the first row the one in the account differs from the
    // one the server accepts. Each entry must be non-empty: contains() is true for an empty
    // string, so such an entry would fail the test whatever was shown.
    for (const QString& secret :
         {kUser, QString::fromUtf8(c.password), kPassword, QStringLiteral("127.0.0.1"),
          QString::number(ftp->port()), scrambledAccount})
        EXPECT_FALSE(text.contains(secret) || op.everything().contains(secret))
            << text.toStdString() << " shows " << secret.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Upload, ReachesTheErrorReport,
                         testing::Values(ReportedErrorCase{"LoginRefused", "napacno-geslo", nullptr,
                                                           false, "Prijava na strežnik..."},
                                         ReportedErrorCase{"ServerUnreachable", "Geslo-9x!",
                                                           nullptr, true, "Prijava na strežnik..."},
                                         ReportedErrorCase{"EmptyPort", "Geslo-9x!", "", false,
                                                           "Prepis podatkov na FTP strežnik..."},
                                         ReportedErrorCase{"PortNotANumber", "Geslo-9x!", "21a",
                                                           false,
                                                           "Prepis podatkov na FTP strežnik..."}),
                         [](const testing::TestParamInfo<ReportedErrorCase>& info) {
                             return std::string(info.param.name);
                         });

struct TlsCase
{
    const char* name;
    const char* ftpTls;    // install.ini FtpTls
    const char* serverTls; // none, offer, require
    bool uploads;          // else the error report
    // It tells whether encryption was asked for, not whether it came about: with "try" or
    // "require" a plain server also logs the AUTH command that it turns down.
    bool encrypted;        // AUTH TLS in the server's log
};

class TransferSecurity : public FtpUploadTest, public testing::WithParamInterface<TlsCase>
{
};

// Each row pairs the client's setting with what the server supports, and checks two separate
// things: whether the archive arrives, and whether the client asked for TLS.
TEST_P(TransferSecurity, FollowsFtpTls)
{
    const TlsCase& c = GetParam();
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--tls", c.serverTls};
    startServers(options);
    const auto result = upload(c.ftpTls);
    if (c.uploads) {
        ASSERT_TRUE(result.ok()) << result.status().message();
        EXPECT_TRUE(*result);
        EXPECT_EQ(readFile(dir.filePath("ftp/SERVIS1/" + kRemote)), readFile(archive));
    } else {
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kRemote)));
    }
    EXPECT_EQ(serverLog().contains("AUTH"), c.encrypted) << serverLog().toStdString();
}

// "try" against a plain server asks for TLS and then carries on unencrypted, while "require" in
// the same situation gives up. That is the one row without an upload.
INSTANTIATE_TEST_SUITE_P(
    Upload, TransferSecurity,
    testing::Values(TlsCase{"OffPlainServer", "off", "none", true, false},
                    TlsCase{"OffTlsServer", "off", "offer", true, false},
                    TlsCase{"TryPlainServer", "try", "none", true, true},
                    TlsCase{"TryTlsServer", "try", "offer", true, true},
                    TlsCase{"TryServerRequiringTls", "try", "require", true, true},
                    TlsCase{"AbsentKeyMeansTry", "", "offer", true, true},
                    TlsCase{"RequirePlainServer", "require", "none", false, true},
                    TlsCase{"RequireTlsServer", "require", "offer", true, true}),
    [](const testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

TEST_F(FtpUploadTest, AnUntrustedCertificateIsRefused)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    options.ftp = QStringList{"--tls", "offer"};
    startServers(options);
    // The account service is trusted through the bundle; the FTP server's certificate is
    // checked against the same bundle, which now lacks its authority.
    caBundle = dir.filePath("both.pem");
    ASSERT_TRUE(writeFile(caBundle, readFile(TestCertificates::get().otherCaCert)));
    const auto result = upload("try");
    EXPECT_TRUE(!result.ok() || !*result);
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kRemote)));
}

// An account service whose certificate no trusted authority vouches for is not "silent":
// the line names the secure connection and the certificate, so that the installation's
// trust is looked at rather than the office's line.
TEST_F(FtpUploadTest, AnAccountServiceThatTlsRefusesIsToldByItsCertificate)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    startServers();
    caBundle = dir.filePath("other.pem");
    ASSERT_TRUE(writeFile(caBundle, readFile(TestCertificates::get().otherCaCert)));
    const auto result = upload();
    ASSERT_TRUE(result.ok()) << result.status().message();
    EXPECT_FALSE(*result);
    // The lines are joined before comparing, so a second line would also make this fail. As with a
    // silent service the result is false and not an error status, but the sentence differs.
    EXPECT_EQ(op.lines.join(u'\n').toStdString(),
              "Varne povezave s strežnikom s podatki za prenos ni mogoče vzpostaviti. Potrdila "
              "strežnika ni mogoče preveriti.");
    // Not a fault of the line: no second try.
    EXPECT_TRUE(op.retries.isEmpty());
    EXPECT_TRUE(serverLog().isEmpty());
}

TEST_F(FtpUploadTest, AnUntrustedCertificateOfferedUnderTryNamesTheSettingsThatDecide)
{
    QDir().mkpath(dir.filePath("ftp/SERVIS1"));
    ServerOptions options;
    // The account service stays trusted; the FTP server offers TLS with a certificate from an
    // authority that the installation's bundle does not hold.
    options.ftp = QStringList{"--tls", "offer", "--cert", TestCertificates::get().otherServerCert};
    startServers(options);
    // "try" falls back to a plain connection when the server has no TLS at all, but not when it
    // offers TLS with a certificate that fails the check. Here the upload stops with an error and
    // stores nothing.
    const auto result = upload("try");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(QString::fromStdString(result.status().message()),
              QStringLiteral("Povezava s strežnikom FTP ni uspela. Strežnik ponuja šifrirano "
                             "povezavo s potrdilom, ki mu ta računalnik ne zaupa. O tem odločata "
                             "nastavitvi FtpTls in CaBundle v datoteki install.ini."));
    EXPECT_FALSE(QFile::exists(dir.filePath("ftp/SERVIS1/" + kRemote)));
    // Under require the plain description stays.
    const auto required = upload("require");
    ASSERT_FALSE(required.ok());
    EXPECT_EQ(required.status().message(),
              "Povezava s strežnikom FTP ni uspela. Potrdila strežnika ni mogoče preveriti.");
}

TEST_F(FtpUploadTest, ASilentServerFailsWithinTheLimitWhileTheWindowProcessesEvents)
{
    auto silent = TestServer::start(QStringLiteral("silent_server.py"), {});
    ASSERT_TRUE(silent);
    ServerOptions options;
    // The account service hands out the silent server's port in place of the real one, so the
    // upload talks to the silent server although the usual FTP server is started too.
    options.port = QString::number(silent->port());
    startServers(options);
    limits = tovo::NetworkLimits{2, 0, 2};
    // Further tries would each wait for the limit again and add to the time measured below.
    retry.tries = 1;
    QElapsedTimer timer;
    timer.start();
    const auto result = upload();
    EXPECT_FALSE(result.ok());
    EXPECT_LT(timer.elapsed(), 15000);
    // The count rises while the upload is waiting, which shows that the wait is not one long
    // blocking call that would freeze the window.
    EXPECT_GT(op.events, 20);
}

} // namespace
