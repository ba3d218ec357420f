/*
 * Checks how a TransferSettings record is read from TOVO.INI and written back. Tests put raw bytes
 * in a temporary file, run loadForSettingsCommand or loadForRun on it and look at the record, or
 * call saveTransferSettings and look at the bytes. The two loads read values alike but differ for
 * keys the file lacks: the first keeps many of the record's values, the second replaces them with
 * defaults. Results of a save are compared as bytes because spelling, order, code page and line
 * ends all matter.
 */
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/TransferSettings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

using tovo::TransferSettings;

namespace {

// The start date both loads give when the file has no usable one. It follows the clock, so no
// fixed date can stand in for it.
QDate firstOfThisYear()
{
    return QDate(QDate::currentDate().year(), 1, 1);
}

// Each test gets its own temporary folder with no TOVO.INI in it, which the tests for a missing or
// new file rely on.
class TransferSettingsTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("TOVO.INI")); }

    // Replaces the whole file. It is opened without text mode so that CR LF is written as given,
    // and it is closed when the function returns, before a load opens it.
    void writeBytes(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray readBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A record in which every field differs from both loads' defaults.
    static TransferSettings everythingSet()
    {
        // Leaves materials, commonSettings and overdueDays alone; a test that depends on them sets
        // them itself.
        TransferSettings s;
        s.outputFolder = QStringLiteral("D:\\IZHOD");
        s.email = QStringLiteral("racun@example.com");
        s.taxNumber = QStringLiteral("12345678");
        s.mailArchive = true;
        s.notifyAfterUpload = false;
        s.outlook = true;
        s.invoices = false;
        s.costs = false;
        s.travelOrders = false;
        s.deliveryNotes = true;
        s.costCentres = true;
        s.bankAccounts = true;
        s.askEndDate = false;
        s.copyWhole = false;
        s.copyFromStartDate = true;
        s.startDate = QDate(2020, 7, 1);
        s.ftpUpload = true;
        s.transferCode = QStringLiteral("ABC");
        s.archiveId = QStringLiteral("X");
        return s;
    }

    QTemporaryDir m_dir;
};

// Even this load does not keep everything: the flags for kinds of data and the start date go to
// their defaults. For example, costs goes from false to true and deliveryNotes from true to false,
// although the file names neither.
TEST_F(TransferSettingsTest, SettingsCommandLoadKeepsWhatTheFileLacks)
{
    writeBytes("[Setup]\r\nRacn=0\r\n");
    TransferSettings s = everythingSet();
    EXPECT_TRUE(tovo::loadForSettingsCommand(s, path()).ok());

    EXPECT_FALSE(s.invoices);
    EXPECT_FALSE(s.deliveryNotes);
    EXPECT_TRUE(s.costs);
    EXPECT_TRUE(s.travelOrders);
    EXPECT_FALSE(s.costCentres);
    EXPECT_FALSE(s.bankAccounts);
    EXPECT_TRUE(s.materials);
    EXPECT_TRUE(s.commonSettings);
    EXPECT_EQ(s.startDate, firstOfThisYear());
    // A second, untouched record to compare with, since the load has changed the first one.
    const TransferSettings before = everythingSet();
    EXPECT_EQ(s.mailArchive, before.mailArchive);
    EXPECT_EQ(s.notifyAfterUpload, before.notifyAfterUpload);
    EXPECT_EQ(s.outlook, before.outlook);
    EXPECT_EQ(s.ftpUpload, before.ftpUpload);
    EXPECT_EQ(s.askEndDate, before.askEndDate);
    EXPECT_EQ(s.copyWhole, before.copyWhole);
    EXPECT_EQ(s.copyFromStartDate, before.copyFromStartDate);
    EXPECT_EQ(s.taxNumber, before.taxNumber);
    EXPECT_EQ(s.outputFolder, before.outputFolder);
    EXPECT_EQ(s.email, before.email);
    EXPECT_EQ(s.transferCode, before.transferCode);
    EXPECT_EQ(s.archiveId, before.archiveId);
}

// Starts from the same file and the same record as the test above, so the differences come from
// the load alone. What the settings command keeps is replaced here: texts become empty, and
// notifyAfterUpload, askEndDate and copyWhole become true.
TEST_F(TransferSettingsTest, RunLoadUsesItsOwnDefaults)
{
    writeBytes("[Setup]\r\nRacn=0\r\n");
    TransferSettings s = everythingSet();
    EXPECT_TRUE(tovo::loadForRun(s, path()).ok());

    EXPECT_FALSE(s.invoices);
    EXPECT_FALSE(s.mailArchive);
    EXPECT_TRUE(s.notifyAfterUpload);
    EXPECT_TRUE(s.askEndDate);
    EXPECT_TRUE(s.copyWhole);
    EXPECT_FALSE(s.copyFromStartDate);
    EXPECT_FALSE(s.outlook);
    EXPECT_FALSE(s.ftpUpload);
    EXPECT_TRUE(s.taxNumber.isEmpty());
    EXPECT_TRUE(s.outputFolder.isEmpty());
    EXPECT_TRUE(s.email.isEmpty());
    EXPECT_TRUE(s.transferCode.isEmpty());
    EXPECT_TRUE(s.archiveId.isEmpty());
    EXPECT_FALSE(s.deliveryNotes);
    EXPECT_TRUE(s.costs);
    EXPECT_TRUE(s.travelOrders);
    EXPECT_TRUE(s.materials);
    EXPECT_TRUE(s.commonSettings);
    EXPECT_EQ(s.startDate, firstOfThisYear());
}

using Load = std::function<void(TransferSettings&, const QString&)>;

// Pairs a load with a name for failure messages, so that one test body can run both.
struct LoadKind
{
    const char* name;
    Load load;
};

// The function type returns void, so the status of the load is dropped. A test that checks the
// status has to call the load directly.
const LoadKind kLoads[] = {{"settings command", tovo::loadForSettingsCommand},
                           {"run", tovo::loadForRun}};

// A TOVO.INI beyond the bound of a settings file is read by neither load, which say which file
// it is and why, and the save writes nothing over it.
TEST_F(TransferSettingsTest, AFileTooLargeForSettingsIsNeitherReadNorWrittenOver)
{
    // The 17 bytes of valid settings come on top of a full kMaxIniFileBytes of line feeds, so the
    // file is just over the bound and its size is the only reason to refuse it.
    const QByteArray bytes = "[Setup]\r\nRacn=0\r\n" + QByteArray(platform::kMaxIniFileBytes, '\n');
    writeBytes(bytes);
    const std::string message = platform::tooLargeMessage(path().toStdString());
    EXPECT_NE(message.find("TOVO.INI je prevelika"), std::string::npos) << message;
    for (const bool forSettingsCommand : {false, true}) {
        TransferSettings s = everythingSet();
        const platform::Status loaded = forSettingsCommand ? tovo::loadForSettingsCommand(s, path())
                                                           : tovo::loadForRun(s, path());
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.message(), message);
    }
    const platform::Status saved = tovo::saveTransferSettings(everythingSet(), path());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), message);
    // Compared inside EXPECT_TRUE so that a failure does not print both large files.
    EXPECT_TRUE(readBytes() == bytes);
}

// Both loads ignore these two keys and set the fields to true even for a 0 in the file. The save
// does write the record's own values for them.
TEST_F(TransferSettingsTest, MateAndVstrAreAlwaysTrue)
{
    writeBytes("[Setup]\r\nMate=0\r\nVstr=0\r\n");
    for (const LoadKind& kind : kLoads) {
        TransferSettings s;
        kind.load(s, path());
        EXPECT_TRUE(s.materials) << kind.name;
        EXPECT_TRUE(s.commonSettings) << kind.name;
    }
}

// One line of the file and what it must do to the record. The check has to hold after either load.
struct ValueCase
{
    const char* line;                                   // the key's line in the file
    std::function<bool(const TransferSettings&)> check; // on the record after the load
    const char* what;
};

// GoogleTest finds this by the argument's type and shows the line in its messages instead of the
// raw bytes of the struct. It has to stay in the namespace of ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.line;
}

// The base fixture is already a Test, so only the parameter interface is added to it.
class ValueFormTest : public TransferSettingsTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(ValueFormTest, ReadsTheValueOrTheDefault)
{
    // The file holds only the key under test, so any other field shows a default.
    writeBytes(QByteArray("[Setup]\r\n") + GetParam().line + "\r\n");
    for (const LoadKind& kind : kLoads) {
        TransferSettings s;
        kind.load(s, path());
        EXPECT_TRUE(GetParam().check(s)) << GetParam().what << " / " << kind.name;
    }
}

// A flag is read as a number, decimal or hex with 0x or $, and anything but 0 is true. Text that
// is no whole number, such as yes, 1x or nothing, gives the default of that key: true for Racn,
// false for Doba. A date that is unreadable or not in the calendar, such as 31.02.2024, gives 1
// January of this year, while 30.12.1899 stands for no date and becomes a null QDate.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueFormTest,
    ::testing::Values(
        ValueCase{"Doba=2", [](auto& s) { return s.deliveryNotes; }, "2 is true"},
        ValueCase{"Doba=0x1", [](auto& s) { return s.deliveryNotes; }, "0x1 is true"},
        ValueCase{"Doba=$10", [](auto& s) { return s.deliveryNotes; }, "$10 is true"},
        ValueCase{"Doba=-1", [](auto& s) { return s.deliveryNotes; }, "-1 is true"},
        ValueCase{"Racn=0x0", [](auto& s) { return !s.invoices; }, "0x0 is false"},
        ValueCase{"Racn=yes", [](auto& s) { return s.invoices; }, "yes gives the default true"},
        ValueCase{"Doba=yes", [](auto& s) { return !s.deliveryNotes; },
                  "yes gives the default false"},
        ValueCase{"Racn=", [](auto& s) { return s.invoices; }, "empty gives the default"},
        ValueCase{"Racn=1x", [](auto& s) { return s.invoices; }, "garbage gives the default"},
        ValueCase{"racn=0", [](auto& s) { return !s.invoices; }, "key names ignore case"},
        ValueCase{"message=0", [](auto& s) { return !s.notifyAfterUpload; }, "lower-case message"},
        ValueCase{"servis=K1", [](auto& s) { return s.transferCode == "K1"; }, "lower-case servis"},
        ValueCase{"Datumod=abc", [](auto& s) { return s.startDate == firstOfThisYear(); },
                  "abc gives 1 January"},
        ValueCase{"Datumod=", [](auto& s) { return s.startDate == firstOfThisYear(); },
                  "empty date gives 1 January"},
        ValueCase{"Datumod=31.02.2024", [](auto& s) { return s.startDate == firstOfThisYear(); },
                  "no calendar date gives 1 January"},
        ValueCase{"Datumod=30.12.1899", [](auto& s) { return s.startDate.isNull(); },
                  "30.12.1899 is the date 0"},
        ValueCase{"Datumod=05.03.2024", [](auto& s) { return s.startDate == QDate(2024, 3, 5); },
                  "a written date"},
        ValueCase{"Datumod=5.3.2024", [](auto& s) { return s.startDate == QDate(2024, 3, 5); },
                  "short day and month"}));

// A missing file is no error. It acts like a file without keys, so the settings command keeps the
// e-mail but sets invoices from false to its default true, and the run empties the e-mail.
TEST_F(TransferSettingsTest, MissingFileGivesTheDefaultsOfEachLoad)
{
    TransferSettings command = everythingSet();
    EXPECT_TRUE(tovo::loadForSettingsCommand(command, path()).ok());
    EXPECT_EQ(command.email, everythingSet().email);
    EXPECT_TRUE(command.invoices);
    TransferSettings run = everythingSet();
    EXPECT_TRUE(tovo::loadForRun(run, path()).ok());
    EXPECT_TRUE(run.email.isEmpty());
    EXPECT_FALSE(QFile::exists(path())) << "loading creates nothing";
}

TEST_F(TransferSettingsTest, SaveWritesEveryKeyInTheFixedOrderAndSpelling)
{
    TransferSettings s = everythingSet();
    // These two get opposite values, so the expected Mate=1 and Vstr=0 show that the save writes
    // the record and not a constant.
    s.materials = true;
    s.commonSettings = false;
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    // The whole file is compared, so a key that is added, moved or spelled differently fails here.
    // OpozoriloDni is absent because overdueDays is not set.
    const QByteArray expected = "[Setup]\r\n"
                                "DS=12345678\r\n"
                                "Dest=D:\\IZHOD\r\n"
                                "Email=racun@example.com\r\n"
                                "Mail=1\r\n"
                                "Outlook=1\r\n"
                                "message=0\r\n"
                                "Kopiraj1=0\r\n"
                                "Kopiraj2=1\r\n"
                                "Datumod=01.07.2020\r\n"
                                "FTP=1\r\n"
                                "servis=ABC\r\n"
                                "ID=X\r\n"
                                "Doba=1\r\n"
                                "Ptnl=0\r\n"
                                "Stro=0\r\n"
                                "Racn=0\r\n"
                                "Mate=1\r\n"
                                "Vstr=0\r\n"
                                "Orge=1\r\n"
                                "Ziro=1\r\n"
                                "AskDate=0\r\n";
    EXPECT_EQ(readBytes(), expected);
}

TEST_F(TransferSettingsTest, SaveAndRunLoadGiveTheRecordBack)
{
    TransferSettings s = everythingSet();
    // The loads force both fields to true, so a false could not come back.
    s.materials = true;
    s.commonSettings = true;
    // A null date is written as 30.12.1899 and must be read back as null, not as a day in 1899.
    s.startDate = QDate();
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    EXPECT_TRUE(readBytes().contains("Datumod=30.12.1899\r\n"));
    TransferSettings back;
    EXPECT_TRUE(tovo::loadForRun(back, path()).ok());
    EXPECT_EQ(back.outputFolder, s.outputFolder);
    EXPECT_EQ(back.email, s.email);
    EXPECT_EQ(back.taxNumber, s.taxNumber);
    EXPECT_EQ(back.transferCode, s.transferCode);
    EXPECT_EQ(back.archiveId, s.archiveId);
    EXPECT_TRUE(back.startDate.isNull());
    EXPECT_EQ(back.mailArchive, s.mailArchive);
    EXPECT_EQ(back.notifyAfterUpload, s.notifyAfterUpload);
    EXPECT_EQ(back.copyWhole, s.copyWhole);
    EXPECT_EQ(back.copyFromStartDate, s.copyFromStartDate);
    EXPECT_EQ(back.askEndDate, s.askEndDate);
    EXPECT_EQ(back.invoices, s.invoices);
    EXPECT_EQ(back.deliveryNotes, s.deliveryNotes);
    EXPECT_EQ(back.bankAccounts, s.bankAccounts);
}

// The save changes values in place: MAIL keeps its capitals and its position and only goes from 0
// to 1, while the unknown key Lastna and the section Drugo stay as they are. Keys the section
// lacks are added after the ones it has.
TEST_F(TransferSettingsTest, SaveKeepsOtherSectionsAndKeys)
{
    writeBytes("[Drugo]\r\nA=1\r\n[Setup]\r\nMAIL=0\r\nLastna=da\r\n");
    TransferSettings s;
    s.mailArchive = true;
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    const QByteArray bytes = readBytes();
    EXPECT_TRUE(bytes.startsWith("[Drugo]\r\nA=1\r\n[Setup]\r\nMAIL=1\r\nLastna=da\r\n"))
        << bytes.constData();
    // A newly made record has notifyAfterUpload false, although the run load would default it to
    // true.
    EXPECT_TRUE(bytes.contains("\r\nmessage=0\r\n"));
}

// The function prepares the temporary folder it is given and returns a path that cannot be
// written. It runs inside the test, because the folder does not exist before then.
struct UnwritableCase
{
    const char* name;
    std::function<QString(const QDir&)> makePath;
};

void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnwritableTest : public ::testing::TestWithParam<UnwritableCase>
{
};

// The message must be exactly the fixed text followed by the path as it was passed in.
TEST_P(UnwritableTest, SaveFailsWithTheFrameworkText)
{
    QTemporaryDir dir;
    const QString path = GetParam().makePath(QDir(dir.path()));
    TransferSettings s;
    const platform::Status status = tovo::saveTransferSettings(s, path);
    ASSERT_FALSE(status.ok()) << GetParam().name;
    EXPECT_EQ(QString::fromStdString(status.message()),
              QStringLiteral("Unable to write to ") + path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnwritableTest,
    ::testing::Values(UnwritableCase{"missing folder",
                                     [](const QDir& d) {
                                         // The folder NI is never made, and the save must fail
                                         // rather than create it.
                                         return tovo::transferSettingsPath(
                                             d.path() + QLatin1Char('/'), QStringLiteral("NI"));
                                     }},
                      UnwritableCase{"a folder in the file's place", [](const QDir& d) {
                                         // Makes a folder named TOVO.INI, so that opening that
                                         // path as a file for writing fails.
                                         d.mkpath(QStringLiteral("FIRMA/TOVO.INI"));
                                         return tovo::transferSettingsPath(
                                             d.path() + QLatin1Char('/'), QStringLiteral("FIRMA"));
                                     }}));

// Nothing is put between the root and the data set, so the root must bring its own trailing slash;
// only the file name is joined with the platform's separator.
TEST(TransferSettingsPath, JoinsRootDataSetAndFileName)
{
    EXPECT_EQ(tovo::transferSettingsPath(QStringLiteral("/acc/"), QStringLiteral("FIRMA19.P")),
              QStringLiteral("/acc/FIRMA19.P") + QDir::separator() + QStringLiteral("TOVO.INI"));
}

// A Windows workstation writes TOVO.INI in the 8-bit code page (1250).
TEST_F(TransferSettingsTest, CodePage1250FileReadsBackAndStaysReadableForWindows)
{
    const std::string folder = "C:\\PRENOS\\Računi Žiga";
    // The source text is UTF-8, so the path is converted to the bytes a Windows workstation would
    // have written.
    const std::string inAnsi = platform::CodePage::get(1250).fromUtf8(folder);
    writeBytes(QByteArray("[Setup]\r\nDest=") + QByteArray::fromStdString(inAnsi) +
               "\r\nEmail=a@b.si\r\n");
    TransferSettings s;
    EXPECT_TRUE(tovo::loadForRun(s, path()).ok());
    EXPECT_EQ(s.outputFolder, QString::fromStdString(folder));

    s.email = QStringLiteral("šef@podjetje.si");
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    const QByteArray bytes = readBytes();
    // Only the e-mail was changed, so the folder must come out with the same bytes it had before
    // the save.
    EXPECT_TRUE(bytes.contains(QByteArray("Dest=") + QByteArray::fromStdString(inAnsi) + "\r\n"));
    // In code page 1250 š is the single byte 9A. The literal is split after it because the letters
    // e and f would otherwise be read as more hex digits of the escape.
    EXPECT_TRUE(bytes.contains("Email=\x9A"
                               "ef@podjetje.si\r\n"))
        << "1250 bytes, not UTF-8";
    // Equal counts mean that every line feed has a carriage return before it.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "CR LF line ends only";
    TransferSettings back;
    EXPECT_TRUE(tovo::loadForRun(back, path()).ok());
    EXPECT_EQ(back.email, s.email);
}

// Here no earlier file exists whose encoding the save could follow, so 1250 and CR LF have to be
// its own choice.
TEST_F(TransferSettingsTest, NewFileIsWrittenInCodePage1250WithCrLf)
{
    TransferSettings s;
    s.outputFolder = QStringLiteral("D:\\Čebelica");
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    const QByteArray bytes = readBytes();
    // Č is the byte C8; the literal is split because the e and b that follow are hex digits too.
    EXPECT_TRUE(bytes.contains("Dest=D:\\\xC8"
                               "ebelica\r\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    TransferSettings back;
    EXPECT_TRUE(tovo::loadForRun(back, path()).ok());
    EXPECT_EQ(back.outputFolder, s.outputFolder);
}

} // namespace

namespace {

// OpozoriloDni: a number of days from 0 (off) to ten years; anything else, or no key, leaves
// the warning to the installation. Saved only when set, after the keys of the table.
TEST_F(TransferSettingsTest, OverdueDaysAreReadWhenUsableAndWrittenOnlyWhenSet)
{
    // The upper limit is 10 times 365 days, so 3650 is accepted and 3651 is not. Values out of
    // range are dropped, not cut to the limit, and 0 is a set value, distinct from no value.
    const struct
    {
        const char* line; // nullptr: no key
        std::optional<int> days;
    } cases[] = {
        {nullptr, std::nullopt},
        {"OpozoriloDni=7", 7},
        {"opozorilodni=0", 0},
        {"OpozoriloDni=3650", 3650},
        {"OpozoriloDni=3651", std::nullopt},
        {"OpozoriloDni=-1", std::nullopt},
        {"OpozoriloDni=teden", std::nullopt},
        {"OpozoriloDni=", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no key");
        writeBytes(QByteArray("[Setup]\r\nEmail=a@example.com\r\n") +
                   (c.line ? QByteArray(c.line) + "\r\n" : QByteArray()));
        // Both loads must clear the 99, including the settings command, which keeps many other
        // fields when their key is missing.
        for (const bool forSettingsCommand : {false, true}) {
            TransferSettings s;
            s.overdueDays = 99; // a value from before is no value of this file
            if (forSettingsCommand)
                EXPECT_TRUE(tovo::loadForSettingsCommand(s, path()).ok());
            else
                EXPECT_TRUE(tovo::loadForRun(s, path()).ok());
            EXPECT_EQ(s.overdueDays, c.days);
        }
    }

    // The last case left a file with an OpozoriloDni line. Without it, such a line could only come
    // from the save itself.
    QFile::remove(path());
    TransferSettings s = everythingSet();
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    EXPECT_FALSE(readBytes().contains("OpozoriloDni")) << readBytes().constData();
    // The second save goes over the file of the first and must add the key after AskDate, the last
    // of the fixed keys.
    s.overdueDays = 14;
    ASSERT_TRUE(tovo::saveTransferSettings(s, path()).ok());
    EXPECT_TRUE(readBytes().endsWith("AskDate=0\r\nOpozoriloDni=14\r\n"))
        << readBytes().constData();
    TransferSettings back;
    EXPECT_TRUE(tovo::loadForRun(back, path()).ok());
    EXPECT_EQ(back.overdueDays, 14);
}

} // namespace
