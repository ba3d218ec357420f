// The transfer program's mail hand-over: the archive to the mail client, directly through
// xdg-email (a recording mail client stands behind it) or through a helper program.

#include "platform/CodePage.h"
#include "test_mail_support.h"
#include "tests/mailhelper/RecordingMailClient.h"
#include "tovo/delivery/MailHandOver.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingRunOperator;
using tovo::MailHandOver;

const QString kNoAddress = QStringLiteral("Elektronski naslov za pošiljanje podatkov ni podan.");
const QString kNotSent = QStringLiteral("E-mail ni bil poslan.");

// A carriage return becomes the three characters #13, and a line feed stays as it is: "a\r\nb"
// turns into "a#13\nb". Text that already holds #13 and letters outside ASCII pass through
// unchanged.
TEST(EncodeLineBreaks, MarksEveryCarriageReturnAndNothingElse)
{
    struct Case
    {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("a\rb\rc"), QStringLiteral("a#13b#13c")},
        {QStringLiteral("\r"), QStringLiteral("#13")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a#13\nb")},
        {QStringLiteral("line\nfeed"), QStringLiteral("line\nfeed")},
        {QStringLiteral("#13 šumniki čž"), QStringLiteral("#13 šumniki čž")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovo::encodeLineBreaks(c.input), c.expected) << c.input.toStdString();
    }
}

// Gives each test a recording mail client, a small archive in a folder of its own and an operator
// that keeps the messages shown, so a test can compare what was sent with what was said.
class MailHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first, because with a client that was not set up an empty received() would prove
        // nothing. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_archive = m_dir.filePath(QStringLiteral("FIRMA19P.ZIP"));
        ASSERT_TRUE(mailtest::writeFile(m_archive, "PK"));
    }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_dir;
    QString m_archive;
    RecordingRunOperator m_operator;
};

TEST_F(MailHandOverTest, BlankAddressIsReportedAndNothingIsSent)
{
    MailHandOver mail(m_operator, false, QString());
    for (const QString& email : {QString(), QStringLiteral(" "), QStringLiteral("    ")}) {
        mail.mailArchive(email, m_archive, QStringLiteral("FIRMA19.P"));
    }
    // One message for each of the three addresses: an empty one, one blank and four blanks.
    EXPECT_EQ(m_operator.messages, QStringList(3, kNoAddress));
    EXPECT_TRUE(m_client.received().isEmpty());
}

TEST_F(MailHandOverTest, ArchiveGoesToTheMailClientWithItsSubjectAndTheAddressAsGiven)
{
    MailHandOver mail(m_operator, false, QString());
    mail.mailArchive(QStringLiteral(" racun@firma.si "), m_archive, QStringLiteral("FIRMA19.P"));

    EXPECT_TRUE(m_operator.messages.isEmpty());
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    // Blanks around an address do not make it a blank one, and they are not trimmed on the way to
    // the client.
    EXPECT_EQ(received[0].recipient, QStringLiteral(" racun@firma.si "));
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    EXPECT_TRUE(received[0].body.isEmpty());
    // The client records the resolved path, so the expected one is made canonical too; otherwise a
    // symbolic link in the temporary folder's path would make them differ.
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(m_archive).canonicalFilePath()});
}

TEST_F(MailHandOverTest, MessageTheClientDoesNotTakeIsReported)
{
    struct Case
    {
        const char* name;
        int clientExitCode;
        bool archiveMissing;
    };
    // The second case keeps the client's exit code at 0, so its failure can come from the missing
    // archive alone.
    const Case cases[] = {{"client refuses", 1, false}, {"archive missing", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operator is shared by both cases, and the message of the first would otherwise be
        // counted in the second.
        m_operator.messages.clear();
        m_client.setExitCode(c.clientExitCode);
        MailHandOver mail(m_operator, false, QString());
        const QString archive =
            c.archiveMissing ? m_dir.filePath(QStringLiteral("gone.zip")) : m_archive;
        const int result = mail.sendToMailClient(QStringLiteral("Zadeva"), QString(), archive,
                                                 QStringLiteral("racun@firma.si"));
        EXPECT_NE(result, 0);
        EXPECT_EQ(m_operator.messages, QStringList{kNotSent});
    }
}

// The helper is switched on, but no file exists at its path, so the message must go straight to
// the mail client and count as sent.
TEST_F(MailHandOverTest, MissingHelperFallsBackToTheDirectHandOver)
{
    MailHandOver mail(m_operator, true, m_dir.filePath(QStringLiteral("VrnMail")));
    const int result = mail.sendToMailClient(QStringLiteral("Zadeva"), QStringLiteral("a\rb"),
                                             QString(), QStringLiteral("racun@firma.si"));
    EXPECT_EQ(result, 0);
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    // The carriage return arrives as it was given. The #13 form belongs to the helper's request
    // file and is not used in the direct hand-over.
    EXPECT_EQ(received[0].body, QStringLiteral("a\rb"));
    EXPECT_TRUE(received[0].attachments.isEmpty());
    EXPECT_TRUE(m_operator.messages.isEmpty());
}

// A helper that keeps a copy of the request it was given and its arguments, so that the
// request file can be checked byte by byte after the transfer program has deleted it.
class HelperRequestTest : public MailHandOverTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, since the helper is written into m_dir and the paths below
        // are built from it.
        MailHandOverTest::SetUp();
        m_helper = m_dir.filePath(QStringLiteral("helper"));
        // The script copies the file named by its first argument, then writes the number of
        // arguments and the first argument on a line each. The two paths replace %1 and %2 in one
        // call, and the %s of printf is left alone because no digit follows the percent sign.
        ASSERT_TRUE(mailtest::writeFile(
            m_helper,
            QStringLiteral("#!/bin/sh\ncp \"$1\" '%1'\nprintf '%s\\n' \"$#\" \"$1\" > '%2'\n")
                .arg(copyPath(), argumentsPath())
                .toUtf8()));
        // A newly written file is not executable, and the helper could not be started without this
        // permission.
        QFile::setPermissions(m_helper, QFile::permissions(m_helper) | QFile::ExeOwner);
        m_temp = m_dir.filePath(QStringLiteral("user temp/with blanks"));
    }
    QString copyPath() const { return m_dir.filePath(QStringLiteral("request-copy")); }
    QString argumentsPath() const { return m_dir.filePath(QStringLiteral("arguments")); }

    QString m_helper;
    QString m_temp;
};

// In code page 1250 letters such as č and Š take one byte each, while UTF-8 needs two, so
// comparing bytes shows which encoding the request was written in.
QByteArray ansi(const QString& text)
{
    return QByteArray::fromStdString(platform::CodePage::get(1250).fromUtf8(text.toStdString()));
}

TEST_F(HelperRequestTest, RequestFileHoldsTheMessageInTheEightBitCodePageAndIsDeleted)
{
    struct Case
    {
        const char* name;
        bool archiveExists;
    };
    for (const Case& c : {Case{"with the archive", true}, Case{"archive missing", false}}) {
        SCOPED_TRACE(c.name);
        // Removes the copy of the case before, so that a helper that did not run cannot pass on an
        // old request.
        QFile::remove(copyPath());
        mailtest::TemporaryFolderOverride temp(m_temp);
        MailHandOver mail(m_operator, true, m_helper);
        const QString archive =
            c.archiveExists ? m_archive : m_dir.filePath(QStringLiteral("gone.zip"));
        const int result = mail.sendToMailClient(QStringLiteral("Podatki od ŠKOFIJA"),
                                                 QStringLiteral("prva\rdruga čž"), archive,
                                                 QStringLiteral("račun@firma.si"));
        // Through the helper a missing archive is no failure: the request goes out with a count of
        // 0 attachments. The direct hand-over reports the same situation as not sent.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(m_operator.messages.isEmpty());

        QByteArray expected = "[setup]\r\nprejemnik=" + ansi(QStringLiteral("račun@firma.si")) +
                              "\r\npredmet=" + ansi(QStringLiteral("Podatki od ŠKOFIJA")) +
                              "\r\nsporocilo=" + ansi(QStringLiteral("prva#13druga čž"));
        expected += c.archiveExists
                        ? "\r\nsteviloprilog=1\r\npriloga1=" + m_archive.toUtf8() + "\r\n"
                        : QByteArray("\r\nsteviloprilog=0\r\n");
        // The copy is read as soon as the call returns, so the call has to wait until the helper
        // is done. Deleting the request any earlier could also take it from the helper before it
        // was read.
        EXPECT_EQ(mailtest::readFile(copyPath()), expected);

        // The helper got the whole path, blanks and all, as its one argument, and the
        // request is gone afterwards.
        const QList<QByteArray> arguments = mailtest::readFile(argumentsPath()).split('\n');
        // The script's output ends with a line break, so the split gives "1", the path and an
        // empty rest. The check guards the two indexes below.
        ASSERT_GE(arguments.size(), 2);
        EXPECT_EQ(arguments[0], "1");
        EXPECT_TRUE(arguments[1].startsWith(QFile::encodeName(m_temp + u'/')))
            << arguments[1].toStdString();
        EXPECT_EQ(mailtest::folderEntries(m_temp), QStringList());
    }
    EXPECT_TRUE(m_client.received().isEmpty());
}

TEST_F(HelperRequestTest, HelperThatCannotStartSaysSoAndLeavesNoRequest)
{
    // The file stays in place but loses its execute permission. It therefore does not count as
    // missing, and no direct hand-over takes its place.
    QFile::setPermissions(m_helper, QFile::ReadOwner | QFile::WriteOwner);
    mailtest::TemporaryFolderOverride temp(m_temp);
    MailHandOver mail(m_operator, true, m_helper);
    // The result is 0 although the helper did not start, so the message to the operator is the
    // only sign of the failure.
    EXPECT_EQ(mail.sendToMailClient(QStringLiteral("Zadeva"), QString(), m_archive,
                                    QStringLiteral("racun@firma.si")),
              0);
    // Nothing reached the mail client, and the operator must know it.
    EXPECT_EQ(m_operator.messages, QStringList{kNotSent});
    EXPECT_EQ(mailtest::folderEntries(m_temp), QStringList());
    EXPECT_FALSE(QFile::exists(copyPath()));
    EXPECT_TRUE(m_client.received().isEmpty());
}

TEST_F(HelperRequestTest, RequestThatCannotBeWrittenIsReported)
{
    // The user's temporary folder does not exist, so no request file can be made.
    mailtest::TemporaryFolderOverride temp(m_temp);
    // The folder is removed after the override has been set, so the program is pointed at a path
    // that no longer exists.
    ASSERT_TRUE(QDir(m_temp).removeRecursively());
    MailHandOver mail(m_operator, true, m_helper);
    mail.sendThroughMailHelper(QStringLiteral("Zadeva"), QString(), m_archive,
                               QStringLiteral("racun@firma.si"));
    EXPECT_EQ(m_operator.messages, QStringList{kNotSent});
    // No copy means that the helper was not run without a request to read.
    EXPECT_FALSE(QFile::exists(copyPath()));
}

} // namespace
