// The hand-over of VrnMail: line-break decoding, display names, the error file, and the
// send itself through xdg-email to a recording mail client.

#include "RecordingMailClient.h"
#include "mailhelper/MailClientHandOver.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vrnmail::attachmentDisplayName;
using vrnmail::decodeLineBreaks;

// The marker text keeps a file that cannot be opened apart from an empty one, so a comparison with
// expected bytes also fails when the file was never written.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One row of the table tests below. Both strings are read as UTF-8, and the input is printed when
// its row fails.
struct TextCase
{
    const char* input;
    const char* expected;
};

// The text is decoded in one pass, and what a mark leaves behind is not joined to what follows. In
// "##133" the first # starts no mark and stays, the second takes exactly "13", and the last 3 is
// plain text: "#\r3".
TEST(DecodeLineBreaks, ReplacesEveryMarkFromLeftToRight)
{
    const TextCase cases[] = {
        {"a#13b", "a\rb"},
        {"#13", "\r"},
        {"a#13", "a\r"},
        {"##133", "#\r3"},
        {"", ""},
        {"no marks", "no marks"},
        {"#1#13", "#1\r"},
        {"#13#13", "\r\r"},
        {"a\nb#13", "a\nb\r"},
        {"#31#3", "#31#3"},
        {"x#133#13y", "x\r3\ry"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(decodeLineBreaks(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

// Backslash, slash and colon all separate, and the last one of whichever kind counts: "C:\\a:b\\c"
// gives "c", while "D:archive.zip" is cut at the colon. A path that ends with a separator has an
// empty name.
TEST(AttachmentDisplayName, TakesWhatFollowsTheLastSeparator)
{
    const TextCase cases[] = {
        {"C:\\Out\\Data 1.zip", "Data 1.zip"},
        {"D:archive.zip", "archive.zip"},
        {"archive.zip", "archive.zip"},
        {"", ""},
        {"C:\\Out\\", ""},
        {"\\\\server\\share\\x.zip", "x.zip"},
        {"C:\\a:b\\c", "c"},
        {"/tmp/out dir/Podatki.zip", "Podatki.zip"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(attachmentDisplayName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

TEST(BuildMailMessage, KeepsEveryAttachmentAndLeavesAnEmptyRecipientOut)
{
    const platform::MailMessage message = vrnmail::buildMailMessage(
        QStringLiteral("Zadeva"), QStringLiteral("Besedilo\r"), QString(),
        {QStringLiteral("C:\\Out\\Data 1.zip"), QString(), QStringLiteral("D:archive.zip")});
    EXPECT_EQ(message.subject, "Zadeva");
    EXPECT_EQ(message.text, "Besedilo\r");
    EXPECT_TRUE(message.recipient.empty());
    // Fatal, because the checks below index the list and would read past the end of a shorter one.
    ASSERT_EQ(message.attachments.size(), 3u);
    EXPECT_EQ(message.attachments[0].path, "C:\\Out\\Data 1.zip");
    EXPECT_EQ(message.attachments[0].displayName, std::optional<std::string>("Data 1.zip"));
    // A missing attachment key is passed on with an empty path and an empty name.
    EXPECT_EQ(message.attachments[1].path, "");
    // An optional that holds an empty string differs from an unset one, so the name must be
    // present even though it is blank.
    EXPECT_EQ(message.attachments[1].displayName, std::optional<std::string>(""));
    EXPECT_EQ(message.attachments[2].displayName, std::optional<std::string>("archive.zip"));
}

TEST(SaveErrorFile, WritesEveryLineWithCrLfInTheEightBitCodePageAndReplacesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VrnMail.err"));
    {
        // The old file has 500 bytes and the new one only 82, so a save that did not truncate
        // would leave a tail of x. The block closes the file, and so flushes it, before the save.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x'));
    }
    // The lines cover letters outside ASCII, a carriage return within a line and an empty line,
    // which still gets its own line end.
    const QStringList lines{QStringLiteral("račun@firma.si"), QStringLiteral("Podatki od ŠKOFIJA"),
                            QStringLiteral("vrstica 1\rvrstica 2"), QString(),
                            QStringLiteral("E-mail ni bil poslan.")};
    ASSERT_TRUE(vrnmail::saveErrorFile(lines, path).ok());

    QByteArray expected;
    for (const QString& line : lines) {
        // The expected bytes come from the program's own conversion, so the literal byte checked
        // further down is what ties č to a fixed value.
        expected +=
            QByteArray::fromStdString(platform::CodePage::get(1250).fromUtf8(line.toStdString()));
        expected += "\r\n";
    }
    EXPECT_EQ(readAll(path), expected);
    // č in code page 1250, and the bare carriage return stays inside its line.
    EXPECT_TRUE(readAll(path).startsWith("ra\xE8un@firma.si\r\n"));
    EXPECT_TRUE(readAll(path).contains("vrstica 1\rvrstica 2\r\n"));
}

TEST(SaveErrorFile, FailsNamingTheFileWhenTheFolderIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the parent folder is absent. The save must report that and not create the folder.
    const QString path = dir.filePath(QStringLiteral("missing/VrnMail.err"));
    const platform::Status status = vrnmail::saveErrorFile({QStringLiteral("x")}, path);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(QString::fromStdString(status.message()),
              QStringLiteral("Datoteke \"%1\" ni mogoče ustvariti: datoteka ali mapa ne obstaja.")
                  .arg(path));
    EXPECT_TRUE(status.isNotFound());
    EXPECT_FALSE(status.detail().empty()) << "the system's own text is kept for the record";
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty record and
// without an exit code file, which the recorder script treats as code 0.
class SendMapiMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder's constructor can only leave a text behind when registration fails. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        // The blank in the name has to survive the escaping in the mailto URI.
        m_attachment = m_dir.filePath(QStringLiteral("Data 1.zip"));
        QFile file(m_attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK");
    }
    QString errorFile() const { return m_dir.filePath(QStringLiteral("VrnMail.err")); }

    // While it lives, this member changes the environment of the whole process, and its destructor
    // puts the old values back. The hand-over therefore has to run within its lifetime.
    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_dir;
    QString m_attachment;
};

TEST_F(SendMapiMessageTest, AcceptedMessageReachesTheClientAndWritesNoErrorFile)
{
    QStringList log{QStringLiteral("a@b.si")};
    const platform::Result<int> result = vrnmail::handOverToMailClient(
        QStringLiteral("Podatki od FIRMA19.P"), QStringLiteral("vrstica\rdruga"),
        QStringLiteral("a@b.si"), {m_attachment}, log, errorFile());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, 0);
    // A sent message adds nothing to the log; the closing line belongs to a refusal.
    EXPECT_EQ(log, QStringList{QStringLiteral("a@b.si")});
    EXPECT_FALSE(QFile::exists(errorFile()));

    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].recipient, QStringLiteral("a@b.si"));
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    EXPECT_EQ(received[0].body, QStringLiteral("vrstica\rdruga"));
    // The path arrives in canonical form. Where the temporary folder is reached through a symbolic
    // link, the plain path would not match.
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(m_attachment).canonicalFilePath()});
}

// A refusal comes about in two ways: the client gets the message and ends with a non-zero code, or
// the attachment is missing and the client never sees the message.
struct RefusalCase
{
    const char* name;
    int clientExitCode; // -1: the client is not asked
    bool missingAttachment;
};

TEST_F(SendMapiMessageTest, RefusedMessageClosesTheLogAndSavesIt)
{
    const RefusalCase cases[] = {
        {"client refuses", 1, false},
        {"attachment missing", -1, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so a row that saved nothing would otherwise read the file of
        // the row before.
        QFile::remove(errorFile());
        // The second row sets the code back to 0, so its non-zero result cannot stem from the 1
        // that the first row left.
        m_client.setExitCode(c.clientExitCode < 0 ? 0 : c.clientExitCode);
        const QString attachment =
            c.missingAttachment ? m_dir.filePath(QStringLiteral("gone.zip")) : m_attachment;
        QStringList log{QStringLiteral("a@b.si"), QStringLiteral("Zadeva"), QString(), attachment};
        // The record grows over the rows. In the second row it holds one message before the call
        // and must still hold one after it.
        const qsizetype before = m_client.received().size();

        const platform::Result<int> result =
            vrnmail::handOverToMailClient(QStringLiteral("Zadeva"), QString(),
                                          QStringLiteral("a@b.si"), {attachment}, log, errorFile());
        // A refusal is not an error: the result is ok and carries a non-zero number. A failed
        // result is what an unwritable error file gives.
        ASSERT_TRUE(result.ok());
        EXPECT_NE(*result, 0);
        EXPECT_EQ(m_client.received().size(), before + (c.clientExitCode < 0 ? 0 : 1));
        ASSERT_EQ(log.size(), 5);
        EXPECT_EQ(log.last(), QStringLiteral("E-mail ni bil poslan."));
        EXPECT_EQ(readAll(errorFile()), "a@b.si\r\nZadeva\r\n\r\n" + attachment.toUtf8() +
                                            "\r\nE-mail ni bil poslan.\r\n");
    }
}

TEST_F(SendMapiMessageTest, UnwritableErrorFileIsAnError)
{
    // The client has to refuse, since an accepted message writes no error file and the missing
    // folder would go unnoticed.
    m_client.setExitCode(1);
    QStringList log;
    const platform::Result<int> result = vrnmail::handOverToMailClient(
        QStringLiteral("Zadeva"), QString(), QStringLiteral("a@b.si"), {}, log,
        m_dir.filePath(QStringLiteral("no/such/folder/VrnMail.err")));
    ASSERT_FALSE(result.ok());
    const QString path = m_dir.filePath(QStringLiteral("no/such/folder/VrnMail.err"));
    EXPECT_TRUE(QString::fromStdString(result.status().message())
                    .startsWith(QStringLiteral("Datoteke \"%1\" ni mogoče ustvariti: ").arg(path)))
        << result.status().message();
}

} // namespace
