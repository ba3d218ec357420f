// Reading the mail request file as the Windows profile functions read it.

#include "mailhelper/MailRequest.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vrnmail::MailRequest;
using vrnmail::readMailRequest;

// Writes small request files byte by byte and checks the fields that the reader makes of them. The
// cases cover the usual request, the forms an attachment count can take, keys in other letter
// case, the limit on the message length, and the code page for eight-bit texts. Each request goes
// through the fixture's one file, so a new one replaces the last. The system code page is shared
// by the whole process, and the test that changes it puts it back at the end.
class MailRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes the bytes as they stand and reads them back as a request.
    MailRequest read(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("request.tmp"));
        QFile file(path);
        // This is not a fatal assertion because those can't be used in a function that returns a
        // value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // The reader opens the file by its path, so the bytes must have left the buffer first.
        file.close();
        return readMailRequest(path);
    }

    QTemporaryDir m_dir;
};

TEST_F(MailRequestTest, ReadsTheRequestThatTheTransferProgramWrites)
{
    const MailRequest request = read("[setup]\r\nprejemnik=racun@firma.si\r\n"
                                     "predmet=Podatki od FIRMA19.P\r\n"
                                     "sporocilo=prva#13druga\r\nsteviloprilog=1\r\n"
                                     "priloga1=C:\\Out\\Data 1.zip\r\n");
    EXPECT_EQ(request.recipient, QStringLiteral("racun@firma.si"));
    EXPECT_EQ(request.subject, QStringLiteral("Podatki od FIRMA19.P"));
    EXPECT_EQ(request.text, QStringLiteral("prva\rdruga"));
    EXPECT_EQ(request.attachmentCount, 1);
    // Backslashes and the space belong to the value and are kept as they are.
    EXPECT_EQ(request.attachments, QStringList{QStringLiteral("C:\\Out\\Data 1.zip")});
}

struct CountCase
{
    const char* line; // the steviloprilog line, or nothing
    QStringList expected;
};

TEST_F(MailRequestTest, AttachmentCountDecidesWhichEntriesAreMade)
{
    const QString a = QStringLiteral("/out/a.zip");
    const QString b = QStringLiteral("/out/b.zip");
    // Decimal numbers and hexadecimal ones marked with $, 0x or 0X are accepted. A value that is
    // not a number as a whole counts as none, so "2x" gives no attachments rather than two. Zero,
    // negative, empty and absent counts do the same.
    const CountCase cases[] = {
        {"", {}},
        {"steviloprilog=\r\n", {}},
        {"steviloprilog=0\r\n", {}},
        {"steviloprilog=-2\r\n", {}},
        {"steviloprilog=abc\r\n", {}},
        {"steviloprilog=2x\r\n", {}},
        {"steviloprilog=1\r\n", {a}},
        {"steviloprilog=2\r\n", {a, b}},
        {"STEVILOPRILOG=2\r\n", {a, b}},
        {"steviloprilog=$2\r\n", {a, b}},
        {"steviloprilog=0x2\r\n", {a, b}},
        {"steviloprilog=0X3\r\n", {a, b, QString()}},
        // More than the keys present: the missing ones give empty paths.
        {"steviloprilog=4\r\n", {a, b, QString(), QString()}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The file has keys for 1, 2 and 5. With a count of 4 the entries are a, b and two empty
        // paths; number 5 is left out although its key exists. The capital in the second key shows
        // that case does not matter.
        const MailRequest request = read(QByteArray("[setup]\r\nprejemnik=x@y.si\r\n") + c.line +
                                         "priloga1=/out/a.zip\r\nPriloga2=/out/b.zip\r\n"
                                         "priloga5=/out/e.zip\r\n");
        EXPECT_EQ(request.attachments, c.expected);
    }
}

TEST_F(MailRequestTest, DamagedHugeCountIsBounded)
{
    // The count is the largest signed 32-bit number. The list is cut to 1000 entries, of which
    // only the first has a key here.
    const MailRequest request =
        read("[setup]\r\nsteviloprilog=2147483647\r\npriloga1=/out/a.zip\r\n");
    ASSERT_EQ(request.attachments.size(), 1000);
    EXPECT_EQ(request.attachments.first(), QStringLiteral("/out/a.zip"));
    EXPECT_TRUE(request.attachments.last().isEmpty());
}

TEST_F(MailRequestTest, MessageKeyIsFoundWhateverItsCase)
{
    for (const char* key : {"sporocilo", "Sporocilo", "SPOROCILO", "sPoRoCiLo"}) {
        SCOPED_TRACE(key);
        // The section name is in capitals as well, and it is found all the same.
        const MailRequest request = read(QByteArray("[SETUP]\r\n") + key + "=besedilo#13konec\r\n");
        EXPECT_EQ(request.text, QStringLiteral("besedilo\rkonec"));
    }
}

TEST_F(MailRequestTest, LineFeedAfterAMarkEndsTheMessage)
{
    // A value ends at the line feed, so the mark is decoded and the rest of the message is lost.
    // The stray line has no equals sign and does not keep the next key from being read.
    const MailRequest request =
        read("[setup]\nsporocilo=prva vrstica#13\ndruga vrstica\npredmet=Zadeva\n");
    EXPECT_EQ(request.text, QStringLiteral("prva vrstica\r"));
    EXPECT_EQ(request.subject, QStringLiteral("Zadeva"));
}

TEST_F(MailRequestTest, LongMessageIsCutAtItsCharacter2047BeforeDecoding)
{
    struct LongCase
    {
        QByteArray value;
        QString expected;
    };
    // Each value is 3000 characters long. In the first, 2044 and the 3 of the mark make 2047, and
    // decoding leaves 2045. In the second the mark begins one character later, so the cut leaves
    // "#1", which is no longer a mark.
    const LongCase cases[] = {
        // A mark that ends exactly at character 2047 is decoded.
        {QByteArray(2044, 'x') + "#13" + QByteArray(953, 'y'), QString(2044, u'x') + u'\r'},
        // A mark that the cut splits stays as text.
        {QByteArray(2045, 'x') + "#13" + QByteArray(952, 'y'),
         QString(2045, u'x') + QStringLiteral("#1")},
        {QByteArray(3000, 'z'), QString(2047, u'z')},
    };
    for (const LongCase& c : cases) {
        const MailRequest request = read("[setup]\r\nsporocilo=" + c.value + "\r\n");
        // Comparing the lengths first gives a short, readable failure before the long texts are
        // printed.
        EXPECT_EQ(request.text.size(), c.expected.size());
        EXPECT_EQ(request.text, c.expected);
    }
}

// The literal for the message is split after the byte E8 because the following "a" would otherwise
// be read as another hexadecimal digit.
TEST_F(MailRequestTest, EightBitTextsAreReadInTheSystemCodePage)
{
    // "Podatki od ŠKOFIJA" and "čas" in code page 1250.
    const MailRequest request = read("[setup]\r\npredmet=Podatki od \x8AKOFIJA\r\nsporocilo=\xE8"
                                     "as\r\n");
    EXPECT_EQ(request.subject, QStringLiteral("Podatki od ŠKOFIJA"));
    EXPECT_EQ(request.text, QStringLiteral("čas"));
}

TEST_F(MailRequestTest, InstallationCodePageDecidesHowEightBitTextsAreRead)
{
    struct Case
    {
        QByteArray installIni; // empty: no file
        int expectedAnsi;
        QString expectedSubject; // of the byte 0xE8
    };
    // A valid number takes effect. An unknown one, a text that is not a number, and a missing file
    // leave the code page at 1250.
    const Case cases[] = {
        {"[Install]\r\nAnsiCodePage=1252\r\nOemCodePage=850\r\n", 1252, QStringLiteral("è")},
        {"[Install]\r\nAnsiCodePage=99999\r\n", 1250, QStringLiteral("č")},
        {"[Install]\r\nAnsiCodePage=abc\r\n", 1250, QStringLiteral("č")},
        {"", 1250, QStringLiteral("č")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installIni.toStdString());
        // Every round starts from the same code pages; without this the 1252 of the first case
        // would still be in force in the later ones.
        ASSERT_TRUE(platform::CodePage::setSystemCodePages(1250, 852).ok());
        const QString install = m_dir.filePath(QStringLiteral("install.ini"));
        QFile::remove(install);
        if (!c.installIni.isEmpty()) {
            QFile file(install);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.installIni);
        }
        vrnmail::useInstallationCodePages(install);
        EXPECT_EQ(platform::CodePage::ansi().number(), c.expectedAnsi);
        // The same byte E8 is read as è in code page 1252 and as č in 1250, so the subject shows
        // which one the reader used.
        EXPECT_EQ(read("[setup]\r\npredmet=\xE8\r\n").subject, c.expectedSubject);
    }
    // The setting outlives the fixture, and other tests in the process expect 1250.
    ASSERT_TRUE(platform::CodePage::setSystemCodePages(1250, 852).ok());
}

TEST_F(MailRequestTest, MissingFileOrSectionGivesAnEmptyRequest)
{
    // The keys are valid but stand in another section, so they must not be picked up.
    const MailRequest fromOtherSection = read("[other]\r\nprejemnik=x@y.si\r\nsteviloprilog=2\r\n");
    EXPECT_TRUE(fromOtherSection.recipient.isEmpty());
    EXPECT_TRUE(fromOtherSection.attachments.isEmpty());

    // A missing file is not reported as an error; it reads like a request with nothing in it.
    const MailRequest missing = readMailRequest(m_dir.filePath(QStringLiteral("none.tmp")));
    EXPECT_TRUE(missing.recipient.isEmpty());
    EXPECT_EQ(missing.attachmentCount, 0);
}

} // namespace
