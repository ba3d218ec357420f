#include "ArchiveDoubles.h"

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ZipArchiveStep.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <optional>

using namespace archivetest;

namespace {

// The message texts are compared whole, so a changed character, the carriage return between two
// sentences included, fails the tests.
const QString kDamaged = QStringLiteral("V arhivski datoteki so napake.\rPonovi arhiviranje.");
const QString kCount =
    QStringLiteral("Število datotek v kodiranih podatkih se ne ujema.\rPonovite prenos!");
const QString kOk = QStringLiteral("Prepis podatkov je uspešno končan.");
const QString kNotOk = QStringLiteral("Prepis podatkov ni bil uspešen!");
// Plain ASCII, so the Latin-1 conversion for the zip and unzip command lines gives the same
// characters as the bytes handed to the packer.
const QByteArray kPassword = "Tr4nsfer-Key.2024";

class VerificationTest : public testsupport::WorkFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        ASSERT_TRUE(writeThreeLedgers(work));
        filesToPack = 3;
        run.taxNumber = "12345678";
        settings.email = "racunovodja@example.invalid";
        sound = temp.filePath("FIRMA.ZIP");
        const platform::Status packed =
            tovo::packArchive(sound, tovo::workFilesToPack(work), kPassword, {});
        ASSERT_TRUE(packed.ok()) << packed.message();
    }

    // The step's error; what it achieved stays in `result`.
    // Packs the sound archive again with `cipher`.
    void repackSound(tovo::ArchiveCipher cipher)
    {
        tovo::PackOptions options;
        options.cipher = cipher;
        const platform::Status packed =
            tovo::packArchive(sound, tovo::workFilesToPack(work), kPassword, {}, options);
        ASSERT_TRUE(packed.ok()) << packed.message();
    }

    const platform::Status& verify(const QString& path, const QByteArray& password,
                                   tovo::ArchiveCipher cipher = tovo::ArchiveCipher::Traditional)
    {
        tovo::ZipArchiveStep step(op, delivery,
                                  []() -> platform::Result<QByteArray> { return QByteArray(); });
        result = tovo::ArchiveResult{};
        result.cipher = cipher; // as the packing left it
        step.testAndDeliver(
            tovo::ArchiveJob{work, temp.path(), "FIRMA.P", &settings, &run, filesToPack}, path,
            password, result);
        return result.error;
    }

    // An upload that the server confirmed, or one that it did not.
    static tovo::UploadOutcome upload(bool confirmed)
    {
        tovo::UploadOutcome outcome = RecordingDelivery::confirmedUpload();
        outcome.confirmed = confirmed;
        return outcome;
    }

    QString sound;
    tovo::TransferSettings settings;
    tovo::TransferRun run;
    int filesToPack = 0;
    tovo::ArchiveResult result;
    RecordingRunOperator op;
    RecordingDelivery delivery;
};

// Ways to prepare the archive under test. Not each of them is damage: None and PeerWritten must
// pass.
enum class Damage
{
    None,
    WrongPassword,
    FlipFirst,
    FlipAll,
    Truncate,
    // Written by zip without a password. The data are whole, yet an archive that is not encrypted
    // must be refused like a damaged one.
    InTheClear,
    PeerWritten,
    CrcDiffers, // the data inflate well, to another CRC-32 than the directory's
    SizeLarger, // the directory says one byte more than the data inflate to
    SizeSmaller // ... one byte less
};

struct DamageCase
{
    const char* name;
    Damage damage;
    bool sound;
    // The cipher the archive is packed with, and the one the test expects of its entries.
    tovo::ArchiveCipher packed = tovo::ArchiveCipher::Traditional;
    tovo::ArchiveCipher expected = tovo::ArchiveCipher::Traditional;
};

constexpr tovo::ArchiveCipher kAes = tovo::ArchiveCipher::Aes256;

class DamageDetection : public VerificationTest, public testing::WithParamInterface<DamageCase>
{
};

TEST_P(DamageDetection, OneMessageAndNoDeliveryForADamagedArchive)
{
    const DamageCase& c = GetParam();
    settings.mailArchive = true;
    QString path = sound;
    QByteArray password = kPassword;
    const QString other = temp.filePath("OTHER.ZIP");
    if (c.packed != tovo::ArchiveCipher::Traditional) {
        ASSERT_NO_FATAL_FAILURE(repackSound(c.packed));
    }
    switch (c.damage) {
    case Damage::None:
        break;
    case Damage::WrongPassword:
        password = "Tr4nsfer-Key.2025";
        break;
    case Damage::FlipFirst:
    case Damage::FlipAll:
        ASSERT_TRUE(writeFile(other, flipEntryBytes(readFile(sound), [&c](int entry) {
                                  return entry == 0 || c.damage == Damage::FlipAll;
                              })));
        path = other;
        break;
    case Damage::Truncate: {
        const QByteArray bytes = readFile(sound);
        ASSERT_TRUE(writeFile(other, bytes.left(bytes.size() / 2)));
        path = other;
        break;
    }
    case Damage::CrcDiffers:
    case Damage::SizeLarger:
    case Damage::SizeSmaller: {
        const QByteArray data = readFile(work + "stro.dbf");
        const quint32 size = static_cast<quint32>(data.size());
        const quint32 crc =
            static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), size));
        std::optional<quint32> newCrc;
        std::optional<quint32> newSize;
        if (c.damage == Damage::CrcDiffers)
            newCrc = crc ^ 0x00010000u;
        else
            newSize = c.damage == Damage::SizeLarger ? size + 1 : size - 1;
        // stro.dbf is the second entry: the first one passes before the damage is found.
        ASSERT_EQ(listWith7z(sound, kPassword).at(1).path, "stro.dbf");
        ASSERT_TRUE(writeFile(other, rewriteEntryFacts(readFile(sound), 1, newCrc, newSize)));
        path = other;
        break;
    }
    case Damage::InTheClear:
    case Damage::PeerWritten: {
        QStringList args{"-j", "-q", "-6"};
        if (c.damage == Damage::PeerWritten)
            args << "-P" << QString::fromLatin1(kPassword);
        args << other << work + "racn.dbf" << work + "stro.dbf" << work + "vstr.dbf";
        const ProgramRun z = runProgram("zip", args);
        ASSERT_EQ(z.exitCode, 0) << z.output.toStdString();
        path = other;
        break;
    }
    }
    ASSERT_TRUE(verify(path, password, c.expected).ok());
    if (c.sound) {
        EXPECT_EQ(op.messages, QStringList({kOk}));
        EXPECT_EQ(delivery.calls.size(), 1);
    } else {
        EXPECT_EQ(op.messages, QStringList({kDamaged}));
        EXPECT_TRUE(delivery.calls.isEmpty());
    }
    EXPECT_EQ(op.lines, QStringList({"", "Kontrola zapisa...", ""}));
    EXPECT_EQ(result.sound, c.sound);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, DamageDetection,
    testing::Values(
        DamageCase{"sound", Damage::None, true},
        DamageCase{"written by Info-ZIP with the password", Damage::PeerWritten, true},
        DamageCase{"wrong password", Damage::WrongPassword, false},
        DamageCase{"flipped byte in the first entry", Damage::FlipFirst, false},
        DamageCase{"flipped byte in every entry", Damage::FlipAll, false},
        DamageCase{"truncated", Damage::Truncate, false},
        DamageCase{"entries in the clear", Damage::InTheClear, false},
        DamageCase{"CRC-32 other than the data's", Damage::CrcDiffers, false},
        DamageCase{"size larger than the data's", Damage::SizeLarger, false},
        DamageCase{"size smaller than the data's", Damage::SizeSmaller, false},
        DamageCase{"AES sound", Damage::None, true, kAes, kAes},
        DamageCase{"AES wrong password", Damage::WrongPassword, false, kAes, kAes},
        DamageCase{"AES flipped byte in the first entry", Damage::FlipFirst, false, kAes, kAes},
        DamageCase{"AES flipped byte in every entry", Damage::FlipAll, false, kAes, kAes},
        DamageCase{"AES truncated", Damage::Truncate, false, kAes, kAes},
        DamageCase{"AES CRC-32 given and other than the data's", Damage::CrcDiffers, false, kAes,
                   kAes},
        DamageCase{"AES size larger than the data's", Damage::SizeLarger, false, kAes, kAes},
        DamageCase{"AES size smaller than the data's", Damage::SizeSmaller, false, kAes, kAes},
        DamageCase{"traditional where AES was packed", Damage::None, false,
                   tovo::ArchiveCipher::Traditional, kAes},
        DamageCase{"AES where traditional was packed", Damage::None, false, kAes,
                   tovo::ArchiveCipher::Traditional},
        DamageCase{"AES expected, Info-ZIP's traditional", Damage::PeerWritten, false, kAes, kAes}),
    [](const testing::TestParamInfo<DamageCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// What Info-ZIP lists of an archive: per entry its size, stored size and CRC-32.
struct InfoZipEntry
{
    qint64 size = -1;
    qint64 stored = -1; // compressed, without the PKWARE header
    quint32 crc = 0;
};

// Reads the table printed by unzip -v into a map keyed by entry name. The exit code is not looked
// at: an archive that cannot be listed gives an empty map, so callers check the number of entries
// first.
std::map<QString, InfoZipEntry> listWithUnzip(const QString& archive)
{
    const ProgramRun r = runProgram("unzip", {"-v", archive});
    std::map<QString, InfoZipEntry> entries;
    // Captures length, stored size, CRC-32 and name; the columns between them are method, ratio,
    // date and time. Heading, ruler and total lines have no eight-digit hexadecimal field in that
    // place and fall through. A name with a space would not match either.
    static const QRegularExpression row(
        R"(^\s*(\d+)\s+\S+\s+(\d+)\s+\S+\s+\S+\s+\S+\s+([0-9a-f]{8})\s+(\S+)\s*$)");
    for (const QString& line : r.output.split('\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            entries[m.captured(4)] = {m.captured(1).toLongLong(), m.captured(2).toLongLong(),
                                      m.captured(3).toUInt(nullptr, 16)};
    }
    return entries;
}

// The raw Deflate stream of `data` in one go, as zlib makes it at level 6 with the search
// that the archive's packing uses for tables.
qint64 zlibDeflatedSize(const QByteArray& data)
{
    // Zeroed, so zlib finds null allocator pointers and uses its own allocation.
    z_stream z{};
    // Negative window bits ask for raw Flate data without zlib's header and trailer, the form a
    // ZIP entry holds. The tuning must come after the initialisation and agree with the packer's,
    // or the sizes compared below drift apart.
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK ||
        deflateTune(&z, 4, 64, 128, 128) != Z_OK)
        return -1;
    // Asked for after initialisation and tuning, so the bound fits these parameters and one
    // deflate call can finish the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int ended = deflate(&z, Z_FINISH);
    const qint64 size = static_cast<qint64>(z.total_out);
    deflateEnd(&z);
    // Anything but the end of the stream means an incomplete size; -1 can equal no size parsed
    // from a listing.
    return ended == Z_STREAM_END ? size : -1;
}

// The test reads the archive with another inflate than the packer's zlib; the archive
// itself is zlib's. A table of one piece is stored as zlib deflates it in one go at level 6
// (Info-ZIP lists the size without the 12 bytes of the PKWARE header); a larger one, cut
// into pieces, with the CRC-32 of its bytes. Every entry is no larger than Info-ZIP's zip -6
// makes it. Info-ZIP reads the directory and tests the entries with the password.
TEST_F(VerificationTest, EntriesAreZlibsStreamsAndInfoZipTestsThem)
{
    const QByteArray large = ledgerBytes(80000, 4); // several pieces of a MiB
    ASSERT_GT(large.size(), 3 << 20);
    ASSERT_TRUE(writeFile(work + "ziro.dbf", large));
    const QString path = temp.filePath("FOUR.ZIP");
    const platform::Status packed =
        tovo::packArchive(path, tovo::workFilesToPack(work), kPassword, {});
    ASSERT_TRUE(packed.ok()) << packed.message();

    const std::map<QString, InfoZipEntry> listed = listWithUnzip(path);
    ASSERT_EQ(listed.size(), 4u);
    const QString infoZipPath = temp.filePath("INFOZIP.ZIP");
    const ProgramRun zipped =
        runProgram("zip", {"-q", "-j", "-6", infoZipPath, work + "racn.dbf", work + "stro.dbf",
                           work + "vstr.dbf", work + "ziro.dbf"});
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();
    const std::map<QString, InfoZipEntry> infoZip = listWithUnzip(infoZipPath);
    ASSERT_EQ(infoZip.size(), 4u);
    for (const QString name : {"racn.dbf", "stro.dbf", "vstr.dbf", "ziro.dbf"}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = readFile(work + name);
        ASSERT_FALSE(data.isEmpty());
        const InfoZipEntry& e = listed.at(name);
        EXPECT_EQ(e.size, data.size());
        EXPECT_EQ(e.crc,
                  static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()),
                                             static_cast<uInt>(data.size()))));
        if (name != "ziro.dbf") {
            EXPECT_EQ(e.stored, zlibDeflatedSize(data));
        }
        EXPECT_LE(e.stored, infoZip.at(name).stored);
    }
    const ProgramRun t = runProgram("unzip", {"-t", "-P", QString::fromLatin1(kPassword), path});
    EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();

    filesToPack = 4;
    settings.mailArchive = true;
    ASSERT_TRUE(verify(path, kPassword).ok());
    EXPECT_EQ(op.messages, QStringList({kOk}));
}

TEST_F(VerificationTest, CountMessageComesAfterTheDamageMessage)
{
    filesToPack = 4;
    settings.mailArchive = true;
    ASSERT_TRUE(writeFile(temp.filePath("BAD.ZIP"),
                          flipEntryBytes(readFile(sound), [](int entry) { return entry == 0; })));
    ASSERT_TRUE(verify(temp.filePath("BAD.ZIP"), kPassword).ok());
    EXPECT_EQ(op.messages, QStringList({kDamaged, kCount}));
    EXPECT_TRUE(delivery.calls.isEmpty());
}

struct ChoiceCase
{
    const char* name;
    bool ftp;
    // Goes to the transfer code. FTP without a code is not tried; the choice then falls to mail if
    // that is on.
    const char* servis;
    // Appended to the tax number to form the remote file name.
    const char* id;
    bool mail;
    bool message;
    // False stands for an upload that ran but was not confirmed. An upload that returns an error
    // status is another path, tested further down.
    bool uploadSucceeds;
    QStringList calls; // %A stands for the archive path
    QString final;
};

class DeliveryChoice : public VerificationTest, public testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(DeliveryChoice, ChoosesTheDeliveryAndTheFinalMessage)
{
    const ChoiceCase& c = GetParam();
    settings.ftpUpload = c.ftp;
    settings.transferCode = c.servis;
    settings.archiveId = c.id;
    settings.mailArchive = c.mail;
    settings.notifyAfterUpload = c.message;
    delivery.uploadResult = upload(c.uploadSucceeds);
    ASSERT_TRUE(verify(sound, kPassword).ok());
    QStringList expected;
    for (const QString& call : c.calls)
        expected << QString(call).replace("%A", sound);
    EXPECT_EQ(delivery.calls, expected);
    EXPECT_EQ(op.messages, QStringList({c.final}));
}

const QString kUpload = "upload:7A3F09|%A|123456781.zip";
const QString kNotify = "notify:racunovodja@example.invalid";
const QString kMail = "handOver:racunovodja@example.invalid|%A";

// The cases fix the order of choice: FTP with a code comes first, and when it fails mail does not
// step in, even if switched on. FTP without a code gives way to mail. With neither, nothing is
// called and the failure message appears.
INSTANTIATE_TEST_SUITE_P(
    Settings, DeliveryChoice,
    testing::Values(
        ChoiceCase{"FtpWithCodeAndMessage",
                   true,
                   "7A3F09",
                   "1",
                   false,
                   true,
                   true,
                   {kUpload, kNotify},
                   kOk},
        ChoiceCase{
            "FtpWithCodeMessageOff", true, "7A3F09", "1", false, false, true, {kUpload}, kOk},
        ChoiceCase{"FtpWithCodeEmptyId",
                   true,
                   "7A3F09",
                   "",
                   false,
                   false,
                   true,
                   {"upload:7A3F09|%A|12345678.zip"},
                   kOk},
        ChoiceCase{"FailedUploadNoNotificationNoMail",
                   true,
                   "7A3F09",
                   "1",
                   true,
                   true,
                   false,
                   {kUpload},
                   kNotOk},
        ChoiceCase{"FtpWithoutCodeFallsToMail", true, "", "1", true, true, true, {kMail}, kOk},
        ChoiceCase{"MailOnly", false, "7A3F09", "1", true, true, true, {kMail}, kOk},
        ChoiceCase{"FtpWithoutCodeNoMail", true, "", "1", false, true, true, {}, kNotOk},
        ChoiceCase{"Neither", false, "", "", false, true, true, {}, kNotOk}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(VerificationTest, OutcomeRecordsWhatBecameOfTheArchive)
{
    using tovo::ArchiveOutcome;
    struct Case
    {
        const char* name;
        bool damaged;
        int workFiles; // the archive holds 3
        bool ftp;
        bool mail;
        bool uploads;
        bool mailReaches;
        ArchiveOutcome outcome;
        QStringList messages;
    };
    const Case cases[] = {
        {"uploaded", false, 3, true, false, true, true, ArchiveOutcome::Delivered, {kOk}},
        {"upload failed",
         false,
         3,
         true,
         true,
         false,
         true,
         ArchiveOutcome::NotDelivered,
         {kNotOk}},
        {"mailed", false, 3, false, true, true, true, ArchiveOutcome::Delivered, {kOk}},
        {"mail client refused",
         false,
         3,
         false,
         true,
         true,
         false,
         ArchiveOutcome::MailNotHandedOver,
         {kNotOk}},
        {"no delivery chosen",
         false,
         3,
         false,
         false,
         true,
         true,
         ArchiveOutcome::NotDelivered,
         {kNotOk}},
        {"damaged", true, 3, false, true, true, true, ArchiveOutcome::Damaged, {kDamaged}},
        {"a file short, mailed all the same",
         false,
         4,
         false,
         true,
         true,
         true,
         ArchiveOutcome::DeliveredIncomplete,
         {kCount, kOk}},
        {"a file short, uploaded all the same",
         false,
         4,
         true,
         false,
         true,
         true,
         ArchiveOutcome::DeliveredIncomplete,
         {kCount, kOk}},
        {"a file short, and no delivery took it",
         false,
         4,
         true,
         false,
         false,
         true,
         ArchiveOutcome::Damaged,
         {kCount, kNotOk}},
    };
    const QString bad = temp.filePath("BAD.ZIP");
    ASSERT_TRUE(
        writeFile(bad, flipEntryBytes(readFile(sound), [](int entry) { return entry == 0; })));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingRunOperator();
        delivery = RecordingDelivery();
        settings.ftpUpload = c.ftp;
        settings.transferCode = c.ftp ? "7A3F09" : "";
        settings.mailArchive = c.mail;
        settings.notifyAfterUpload = false;
        delivery.uploadResult = upload(c.uploads);
        delivery.mailReachesClient = c.mailReaches;
        filesToPack = c.workFiles;
        ASSERT_TRUE(verify(c.damaged ? bad : sound, kPassword).ok());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(op.messages, c.messages);
    }
}

// An error of the upload ends the step with it, and what the upload achieved before it (its
// tries, a line that used them up) still reaches the run's outcome.
TEST_F(VerificationTest, AnUploadErrorEndsTheStepAndKeepsTheUploadsFacts)
{
    settings.ftpUpload = true;
    settings.transferCode = "7A3F09";
    settings.mailArchive = true;
    delivery.uploadResult = upload(false);
    delivery.uploadResult.error = platform::Status::network("Strežnik FTP se ne odziva.");
    delivery.uploadResult.tries = 3;
    delivery.uploadResult.retriesUsedUp = true;
    const platform::Status& s = verify(sound, kPassword);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "Strežnik FTP se ne odziva.");
    EXPECT_EQ(s.kind(), platform::Status::Kind::Network);
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_EQ(result.outcome, tovo::ArchiveOutcome::NotMade);
    EXPECT_EQ(result.delivery.route, tovo::DeliveryRoute::Ftp);
    EXPECT_EQ(result.delivery.tries, 3);
    EXPECT_TRUE(result.delivery.retriesUsedUp);
    EXPECT_EQ(result.entriesFound, 3);
    EXPECT_TRUE(result.sound);
}

// After a confirmed upload, a notification that did not go (an error of its own, a server
// that refused it, a mail client that did not take it) never undoes the upload, and is
// never taken for one that went: the clerk is told in a line of its own, before the final
// message, and the outcome says so for the exit code and the record.
TEST_F(VerificationTest, ANotificationThatDidNotGoIsToldAndTheUploadStands)
{
    const QString kNotSent = "Arhiv je prispel na strežnik, obvestila o prenosu pa ni bilo "
                             "mogoče poslati. Sporočite računovodskemu servisu, da so podatki na "
                             "strežniku.";
    struct Case
    {
        const char* name;
        tovo::NotificationOutcome notified;
        tovo::ArchiveOutcome outcome;
        tovo::NotificationState state;
        QStringList messages;
    };
    const Case cases[] = {
        {"sent", {{}, true}, tovo::ArchiveOutcome::Delivered, tovo::NotificationState::Sent, {kOk}},
        {"refused by the server",
         {{}, false},
         tovo::ArchiveOutcome::NotificationFailed,
         tovo::NotificationState::Refused,
         {kNotSent, kOk}},
        {"an error of its own",
         {platform::Status::error("Različica TLS računa SMTP ni veljavno celo število."), false},
         tovo::ArchiveOutcome::NotificationFailed,
         tovo::NotificationState::Refused,
         {kNotSent, kOk}},
    };
    settings.ftpUpload = true;
    settings.transferCode = "7A3F09";
    settings.archiveId = "1";
    settings.notifyAfterUpload = true;
    settings.email.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingRunOperator();
        delivery = RecordingDelivery();
        delivery.uploadResult.notificationAddress = "racunovodja@servis.example";
        delivery.notifyResult = c.notified;
        const platform::Status& s = verify(sound, kPassword);
        ASSERT_TRUE(s.ok()) << s.message();
        EXPECT_EQ(delivery.calls,
                  QStringList({"upload:7A3F09|" + sound + "|123456781.zip", "notify:"}));
        // The address the upload found is the one the notification goes to.
        EXPECT_EQ(delivery.lastNotificationAddress, "racunovodja@servis.example");
        EXPECT_EQ(op.messages, c.messages);
        if (!c.notified.error.ok()) {
            // The notification's error report first, then the line, then the final message.
            const qsizetype error =
                op.calls.indexOf("error:" + QString::fromStdString(c.notified.error.message()));
            ASSERT_GE(error, 0) << op.calls.join('\n').toStdString();
            EXPECT_GT(op.calls.indexOf("message:" + kNotSent), error);
        }
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.delivery.notification, c.state);
        EXPECT_TRUE(result.delivery.confirmed);
    }
}

// The id becomes part of the remote name, here 12345678../x.zip, which contains a path separator.
// It must be refused before any delivery is called.
TEST_F(VerificationTest, UnusableRemoteNameIsAnErrorNotAnUpload)
{
    settings.ftpUpload = true;
    settings.transferCode = "7A3F09";
    settings.archiveId = "../x";
    const platform::Status s = verify(sound, kPassword);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(delivery.calls.isEmpty());
}

} // namespace

namespace {

class PackArchive : public testsupport::WorkFolderTest
{
};

TEST_F(PackArchive, FailureWhileWritingLeavesNoHalfArchive)
{
    const QString out = makeFolder("out");
    ASSERT_TRUE(writeFile(work + "racn.dbf", ledgerBytes(2000, 1)));
    ASSERT_TRUE(writeFile(work + "stro.dbf", ledgerBytes(2000, 2)));
    std::vector<tovo::PackFile> files = tovo::workFilesToPack(work);
    ASSERT_EQ(files.size(), 2u);
    ASSERT_TRUE(QFile::remove(work + "stro.dbf")); // gone between listing and packing

    const QString path = out + "/FIRMA.ZIP";
    QStringList started;
    tovo::PackEvents events;
    events.startFile = [&](const QString& name) { started << name; };
    const platform::Status s = tovo::packArchive(path, files, kPassword, events);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("FIRMA.ZIP"), std::string::npos) << s.message();
    EXPECT_EQ(s.message().find(kPassword.toStdString()), std::string::npos);
    EXPECT_EQ(started, QStringList({"racn.dbf"}));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(out).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

} // namespace
