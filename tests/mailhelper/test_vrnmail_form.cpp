// The whole run of VrnMail's form: arguments, log, hand-over, error file, clean-up.

#include "RecordingMailClient.h"
#include "mailhelper/VrnMail1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The log on the window, found by the name the form gives it; a form without it fails the
// test rather than crashing it.
QPlainTextEdit* memo1(const TForm4& form)
{
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    if (!memo) {
        throw std::logic_error("the form has no Memo1");
    }
    return memo;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Missing and empty files look alike here, so a test that needs the difference asks
    // QFile::exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncating matters when a test writes its request a second time. A failure here ends the
    // helper but not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each test gets its own client and two folders, one standing for the program's place and one for
// the request and its attachment. The form does its work in FormCreate, and the tests then look at
// its log, its memo, the recorded mails and the files left in both folders. Errors the form
// reports are gathered in a list instead of being shown to a user.
class VrnMailFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A client that could not be set up stops the test before its body, where each later check
        // would fail for the wrong reason.
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_work.isValid());
        m_attachment = m_work.filePath(QStringLiteral("FIRMA19P.ZIP"));
        writeAll(m_attachment, "PK");
        // This is just a path; a test that needs the request creates it with writeRequest.
        m_request = m_work.filePath(QStringLiteral("A1B2.tmp"));
    }

    // The form is given its folder with the slash at the end.
    QString programFolder() const { return m_programDir.path() + u'/'; }
    QString errorFile() const { return m_programDir.filePath(QStringLiteral("VrnMail.err")); }

    void writeRequest(const QByteArray& recipient)
    {
        // The file has the layout of an INI section with CR LF line ends. Its message contains a
        // mark that has to arrive as a carriage return, and its single attachment is the file made
        // in SetUp.
        writeAll(m_request, "[setup]\r\nprejemnik=" + recipient +
                                "\r\npredmet=Podatki od FIRMA19.P\r\n"
                                "sporocilo=vrstica#13druga\r\nsteviloprilog=1\r\npriloga1=" +
                                m_attachment.toUtf8() + "\r\n");
    }

    // Runs the form as the program does; the errors it reports are collected.
    std::unique_ptr<TForm4> run(const QStringList& arguments)
    {
        // Constructing the form starts nothing. The folder and the report have to be set before
        // FormCreate, because it goes through the whole run and needs both.
        auto form = std::make_unique<TForm4>();
        form->setProgramFolder(programFolder());
        // The callback holds a pointer to the fixture, so the form must not outlive it; forms kept
        // in a test's local variables are gone by then.
        form->setErrorReport([this](const QString& text) { m_reported.append(text); });
        form->FormCreate(arguments);
        return form;
    }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_programDir;
    QTemporaryDir m_work;
    QString m_attachment;
    QString m_request;
    QStringList m_reported;
};

TEST_F(VrnMailFormTest, WithoutAUsableArgumentNothingHappens)
{
    // This request is complete enough to be read, but it is not passed by name. It must still be
    // there afterwards.
    writeAll(m_work.filePath(QStringLiteral("other.tmp")), "[setup]\r\nprejemnik=a@b.si\r\n");
    // Each list begins with the program's name, so the first case has no argument at all. The
    // others name a missing file, a folder and an empty path.
    const QStringList argumentLists[] = {
        {QStringLiteral("VrnMail")},
        {QStringLiteral("VrnMail"), m_work.filePath(QStringLiteral("missing.tmp"))},
        {QStringLiteral("VrnMail"), m_work.path()},
        {QStringLiteral("VrnMail"), QString()},
    };
    for (const QStringList& arguments : argumentLists) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto form = run(arguments);
        EXPECT_FALSE(form->shouldShow());
        EXPECT_TRUE(form->log().isEmpty());
        // The memo still shows its design text, which means that no log was put into it.
        EXPECT_EQ(memo1(*form)->toPlainText(), QStringLiteral("Memo1"));
    }
    EXPECT_TRUE(m_client.received().isEmpty());
    // A folder given as the argument has to survive the clean-up that removes a request.
    EXPECT_TRUE(QFileInfo(m_work.path()).isDir());
    EXPECT_TRUE(QFile::exists(m_work.filePath(QStringLiteral("other.tmp"))));
    EXPECT_FALSE(QFile::exists(errorFile()));
    EXPECT_TRUE(m_reported.isEmpty());
}

TEST_F(VrnMailFormTest, SentMessageLeavesNoRequestAndNoErrorFile)
{
    writeRequest("racun@firma.si");
    // The extra argument checks that only the one after the program's name is used.
    const auto form = run({QStringLiteral("VrnMail"), m_request, QStringLiteral("ignored")});

    EXPECT_FALSE(form->shouldShow());
    // After a send the request is deleted, so a second run needs a new file.
    EXPECT_FALSE(QFile::exists(m_request));
    EXPECT_FALSE(QFile::exists(errorFile()));
    // The third line is the message after decoding, and the last is the attachment's path as the
    // request gave it.
    EXPECT_EQ(form->log(),
              (QStringList{QStringLiteral("racun@firma.si"), QStringLiteral("Podatki od FIRMA19.P"),
                           QStringLiteral("vrstica\rdruga"), m_attachment}));
    EXPECT_FALSE(memo1(*form)->toPlainText().contains(QStringLiteral("Memo1")));
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].recipient, QStringLiteral("racun@firma.si"));
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    EXPECT_EQ(received[0].body, QStringLiteral("vrstica\rdruga"));
    // The log keeps the path as written while the client sees it resolved, so the expected value
    // is made canonical.
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(m_attachment).canonicalFilePath()});
}

TEST_F(VrnMailFormTest, EmptyRecipientStillHandsTheMessageOver)
{
    writeRequest("");
    const auto form = run({QStringLiteral("VrnMail"), m_request});
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    // A missing address does not hold the message back; the client simply receives none.
    EXPECT_TRUE(received[0].recipient.isEmpty());
    EXPECT_TRUE(received[0].to.isEmpty());
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    // The empty recipient is logged as an empty first line.
    EXPECT_EQ(form->log().first(), QString());
    EXPECT_FALSE(QFile::exists(m_request));
}

TEST_F(VrnMailFormTest, FailedSendLeavesTheErrorFileAndALaterSuccessKeepsIt)
{
    m_client.setExitCode(1);
    writeRequest("racun@firma.si");
    const auto failed = run({QStringLiteral("VrnMail"), m_request});

    // A refusal by the client does not open the window: the outcome is in the error file and the
    // request is used up.
    EXPECT_FALSE(failed->shouldShow());
    EXPECT_FALSE(QFile::exists(m_request));
    // This is the log line by line, each closed with CR LF, with the failure text at the end. The
    // carriage return inside the message stays single.
    const QByteArray expected = "racun@firma.si\r\nPodatki od FIRMA19.P\r\nvrstica\rdruga\r\n" +
                                m_attachment.toUtf8() + "\r\nE-mail ni bil poslan.\r\n";
    EXPECT_EQ(readAll(errorFile()), expected);
    EXPECT_EQ(failed->log().last(), QStringLiteral("E-mail ni bil poslan."));
    EXPECT_TRUE(memo1(*failed)->toPlainText().endsWith(QStringLiteral("E-mail ni bil poslan.")));
    // The error file lies beside the program, not beside the request.
    EXPECT_FALSE(QFile::exists(m_work.filePath(QStringLiteral("VrnMail.err"))));

    m_client.setExitCode(0);
    // A new request is needed because the first run removed its own, and the changed recipient
    // would give away a rewritten error file.
    writeRequest("drugi@firma.si");
    const auto sent = run({QStringLiteral("VrnMail"), m_request});
    EXPECT_FALSE(sent->shouldShow());
    // The refused message was recorded too, so the second send brings the count to two.
    EXPECT_EQ(m_client.received().size(), 2);
    // A successful run neither deletes nor rewrites the error file of an earlier one.
    EXPECT_EQ(readAll(errorFile()), expected);
    EXPECT_TRUE(m_reported.isEmpty());
}

TEST_F(VrnMailFormTest, ErrorThatStopsTheWorkOpensTheWindowAndKeepsTheRequest)
{
    m_client.setExitCode(1);
    writeRequest("racun@firma.si");
    // The form is built here by hand because the fixture's helper fixes the program folder to one
    // that exists.
    auto form = std::make_unique<TForm4>();
    // With the client refusing, the form has to save its log into a folder that is not there, and
    // this is the error that stops the work.
    form->setProgramFolder(m_programDir.filePath(QStringLiteral("not here")) + u'/');
    form->setErrorReport([this](const QString& text) { m_reported.append(text); });
    form->FormCreate({QStringLiteral("VrnMail"), m_request});

    EXPECT_TRUE(form->shouldShow());
    // The error is reported once, and the check also guards the index below.
    ASSERT_EQ(m_reported.size(), 1);
    const QString errorFile = m_programDir.filePath(QStringLiteral("not here/VrnMail.err"));
    EXPECT_TRUE(m_reported[0].startsWith(
        QStringLiteral("Datoteke \"%1\" ni mogoče ustvariti. ").arg(errorFile)))
        << m_reported[0].toStdString();
    // The request is kept, unlike after a refusal whose log could be saved.
    EXPECT_TRUE(QFile::exists(m_request));
    EXPECT_TRUE(memo1(*form)->toPlainText().startsWith(QStringLiteral("racun@firma.si")));
    // The failure line was already in the log when saving failed, so the window shows it.
    EXPECT_TRUE(memo1(*form)->toPlainText().endsWith(QStringLiteral("E-mail ni bil poslan.")));
}

TEST_F(VrnMailFormTest, FormHasItsDesignValues)
{
    TForm4 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form4"));
    EXPECT_EQ(form.size(), QSize(635, 299));
    EXPECT_EQ(memo1(form)->geometry(), QRect(16, 8, 569, 281));
    EXPECT_EQ(memo1(form)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo1(form)->toPlainText(), QStringLiteral("Memo1"));
    // Creating the form does not show it; whether it opens is decided by the run, which this test
    // leaves out.
    EXPECT_FALSE(form.isVisible());
}

} // namespace
