// The platform's mail client hand-over with texts that must reach the client as they are:
// nothing in a subject, body, path or address is interpreted on the way.

#include "RecordingMailClient.h"
#include "platform/MailClient.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sends messages straight through the platform's mail client function and compares what the
// recording client received with what went in. The texts are chosen so that a shell, a mailto URI
// or the xdg-email script would change them if they were passed on unprotected. The last test
// covers the other direction: which number the function returns when a message is not taken. Mails
// add up in the client within one test, so tests that send repeatedly compare counts before and
// after.
class MailClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_dir;
};

TEST_F(MailClientTest, TextsWithShellAndUriCharactersArriveLiterally)
{
    // The subject tries to create this file in both forms of command substitution. If a shell ran
    // the text, the file would exist at the end.
    const QString marker = m_dir.filePath(QStringLiteral("pwned"));
    const QString attachment = m_dir.filePath(QStringLiteral("a b;$(x)&c.zip"));
    // The temporary object creates an empty file and closes it at the end of the statement.
    QFile(attachment).open(QIODevice::WriteOnly);

    platform::MailMessage message;
    // Both places marked %1 get the same path, since arg() replaces every occurrence of the
    // lowest-numbered marker.
    message.subject =
        QStringLiteral("$(touch %1); `touch %1` ' \" &subject=x").arg(marker).toStdString();
    // The "%20" must arrive as three characters and not as a space, and "&body=" must not begin a
    // new field.
    message.text = "a&body=b?c=d%20e\r;|>";
    message.recipient = "racun@firma.si";
    message.attachments.push_back({attachment.toStdString(), std::nullopt});

    ASSERT_EQ(platform::sendViaMailClient(message, nullptr), 0);
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].subject.toStdString(), message.subject);
    EXPECT_EQ(received[0].body.toStdString(), message.text);
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(attachment).canonicalFilePath()});
    EXPECT_EQ(received[0].recipient, QStringLiteral("racun@firma.si"));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(MailClientTest, TextsThatXdgEmailWouldMisreadArriveLiterally)
{
    // The name of the file itself looks like an option, though it is passed with its full path.
    const QString attachment = m_dir.filePath(QStringLiteral("-n"));
    QFile(attachment).open(QIODevice::WriteOnly);
    struct Case
    {
        const char* recipient;
        const char* subject;
        const char* body;
        bool attach;
    };
    const Case cases[] = {
        // Addresses that look like options or URIs, or are no address at all.
        {"mailto:x@y.si?attach=/etc/passwd", "Zadeva", "", false},
        {"-x@y.si", "", "", false},
        {"--help", "", "", false},
        {"ime", "Zadeva", "", false},
        // Texts that are xdg-email's own commands or that its echo would change.
        {"racun@firma.si", "--help", "--version", false},
        {"racun@firma.si", "-n", "--manual", true},
        {"racun@firma.si", "C:\\new\\cut here", "a\\tb\\c\rvrstica\nnova", true},
        {"", "Podatki od FIRMA19.P", "\\", false},
        // An attachment named like an option of readlink.
        {"racun@firma.si", "Zadeva", "", true},
    };
    for (const Case& c : cases) {
        // The three texts name the case in a failure, because many cases run through the same
        // checks.
        SCOPED_TRACE(std::string(c.recipient) + " | " + c.subject + " | " + c.body);
        platform::MailMessage message;
        message.recipient = c.recipient;
        message.subject = c.subject;
        message.text = c.body;
        if (c.attach) {
            message.attachments.push_back({attachment.toStdString(), std::nullopt});
        }
        const qsizetype before = m_client.received().size();
        ASSERT_EQ(platform::sendViaMailClient(message, nullptr), 0);
        const auto received = m_client.received();
        // If a text such as "--help" were taken for an option, xdg-email would print its help and
        // start no client, and the count would not grow.
        ASSERT_EQ(received.size(), before + 1);
        const mailtest::RecordedMail& mail = received.last();
        EXPECT_EQ(mail.recipient.toStdString(), message.recipient);
        // The address is expected in the recipient alone, also when it looks like a URI with
        // parameters of its own.
        EXPECT_TRUE(mail.to.isEmpty());
        EXPECT_EQ(mail.subject.toStdString(), message.subject);
        // A line feed reaches the client as CR LF, as xdg-email sends line breaks.
        EXPECT_EQ(mail.body, QString::fromStdString(message.text)
                                 .replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        // For the address that carries "attach=/etc/passwd" the list has to be empty: the file
        // named in it must not become an attachment.
        EXPECT_EQ(mail.attachments, c.attach
                                        ? QStringList{QFileInfo(attachment).canonicalFilePath()}
                                        : QStringList());
    }
}

TEST_F(MailClientTest, EmptyMessageStillOpensTheClient)
{
    ASSERT_EQ(platform::sendViaMailClient({}, nullptr), 0);
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    // With no fields set, the URI is the bare scheme without a question mark or parameters.
    EXPECT_EQ(received[0].uri, QStringLiteral("mailto:"));
}

TEST_F(MailClientTest, ResultTellsWhyTheMessageWasNotTaken)
{
    struct Case
    {
        const char* name;
        int clientExitCode;
        // A null pointer means no attachment, an empty text means an attachment with an empty
        // path, and anything else is a file name in the temporary folder that does not exist.
        const char* attachment;
        int expected; // xdg-email's exit codes
    };
    const Case cases[] = {
        {"missing attachment", 0, "missing.zip", 2},
        {"empty attachment path", 0, "", 1},
        {"client fails", 3, nullptr, 4},
        {"missing attachment whose name holds a backslash", 0, "missing\\.zip", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exit code of the client is not passed through: a client that ends with 3 gives 4,
        // the code for a failed action. The other cases leave the client willing, so their codes
        // come from the attachment.
        m_client.setExitCode(c.clientExitCode);
        platform::MailMessage message;
        message.recipient = "racun@firma.si";
        if (c.attachment) {
            // An empty name must not be joined to the folder, as the result would be the folder's
            // own path instead of an empty one.
            const QString path =
                *c.attachment ? m_dir.filePath(QString::fromUtf8(c.attachment)) : QString();
            message.attachments.push_back({path.toStdString(), std::nullopt});
        }
        EXPECT_EQ(platform::sendViaMailClient(message, nullptr), c.expected);
    }
}

} // namespace
