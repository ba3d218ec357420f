// The whole run of VrnMail, its log shown on its window as the program shows it:
// arguments, log, hand-over, error file, clean-up.

#include "RecordingMailClient.h"
#include "mail_helper_log_view.h"
#include "mailhelper/MailHelperRun.h"
#include "mailhelper/MailHelperWindow.h"
#include "read_only_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using mailhelpertest::logView;

// A missing file reads as empty here, so tests that need its absence ask QFile::exists instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// It returns void because ASSERT_TRUE needs that. A failure leaves only this helper; the caller
// goes on, with the test marked as failed.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One run and the window that shows its log, as the program has them.
struct RunOnWindow
{
    // Nothing here connects the two members. The log reaches the window only when someone passes
    // it to showLog.
    explicit RunOnWindow(vrnmail::MailHelperRun::ErrorReport report) : run(std::move(report)) {}

    MailHelperWindow window;
    vrnmail::MailHelperRun run;
};

// The program's folder and the folder of the request and attachment are kept apart, so that a test
// can tell beside which of them the error file was written.
class MailHelperRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_work.isValid());
        m_attachment = m_work.filePath(QStringLiteral("FIRMA19P.ZIP"));
        writeAll(m_attachment, "PK");
        // Only the name is set here. The file exists once writeRequest has run, and a successful
        // run deletes it, so each run needs a new call.
        m_request = m_work.filePath(QStringLiteral("A1B2.tmp"));
    }

    // The run is given its folders with a closing slash, which QTemporaryDir::path() does not
    // supply.
    QString programFolder() const { return m_programDir.path() + u'/'; }
    QString errorFile() const { return m_programDir.filePath(QStringLiteral("VrnMail.err")); }

    void writeRequest(const QByteArray& recipient)
    {
        // The request is an INI text with a single section. The mark #13 in the body must reach
        // the client as a carriage return, and the count of 1 goes with the one key priloga1.
        writeAll(m_request, "[setup]\r\nprejemnik=" + recipient +
                                "\r\npredmet=Podatki od FIRMA19.P\r\n"
                                "sporocilo=vrstica#13druga\r\nsteviloprilog=1\r\npriloga1=" +
                                m_attachment.toUtf8() + "\r\n");
    }

    // Runs the mail helper as the program does, its log shown on the window; the errors it
    // reports are collected.
    std::unique_ptr<RunOnWindow> run(const QStringList& arguments,
                                     const QString& programFolder = QString())
    {
        // The pair lives on the heap because a window, being a QObject, can be neither copied nor
        // moved. The callback captures the fixture, so the pair must not outlive it.
        auto ran =
            std::make_unique<RunOnWindow>([this](const QString& text) { m_reported.append(text); });
        // The parameter hides the method of the same name, hence `this->`. An empty argument
        // selects the fixture's own folder.
        ran->run.setProgramFolder(programFolder.isEmpty() ? this->programFolder() : programFolder);
        ran->run.run(arguments);
        // Without a log the window keeps its design text "Memo1", which the test of unusable
        // arguments relies on.
        if (ran->run.hasLog()) {
            ran->window.showLog(ran->run.log());
        }
        return ran;
    }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_programDir;
    QTemporaryDir m_work;
    QString m_attachment;
    QString m_request;
    QStringList m_reported;
};

TEST_F(MailHelperRunTest, WithoutAUsableArgumentNothingHappens)
{
    // A well-formed request that no argument names. It must neither be sent nor deleted.
    writeAll(m_work.filePath(QStringLiteral("other.tmp")), "[setup]\r\nprejemnik=a@b.si\r\n");
    // The cases are no argument at all, a file that does not exist, a folder, and an empty string.
    const QStringList argumentLists[] = {
        {QStringLiteral("VrnMail")},
        {QStringLiteral("VrnMail"), m_work.filePath(QStringLiteral("missing.tmp"))},
        {QStringLiteral("VrnMail"), m_work.path()},
        {QStringLiteral("VrnMail"), QString()},
    };
    for (const QStringList& arguments : argumentLists) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto ran = run(arguments);
        EXPECT_FALSE(ran->run.windowMustOpen());
        EXPECT_TRUE(ran->run.log().isEmpty());
        EXPECT_EQ(logView(ran->window)->toPlainText(), QStringLiteral("Memo1"));
    }
    // Checked after the loop, so it covers the four runs together.
    EXPECT_TRUE(m_client.received().isEmpty());
    // A folder passed as the argument must survive the clean-up that deletes a request.
    EXPECT_TRUE(QFileInfo(m_work.path()).isDir());
    EXPECT_TRUE(QFile::exists(m_work.filePath(QStringLiteral("other.tmp"))));
    EXPECT_FALSE(QFile::exists(errorFile()));
    EXPECT_TRUE(m_reported.isEmpty());
}

TEST_F(MailHelperRunTest, SentMessageLeavesNoRequestAndNoErrorFile)
{
    writeRequest("racun@firma.si");
    const auto ran = run({QStringLiteral("VrnMail"), m_request, QStringLiteral("ignored")});

    EXPECT_FALSE(ran->run.windowMustOpen());
    EXPECT_FALSE(QFile::exists(m_request));
    EXPECT_FALSE(QFile::exists(errorFile()));
    // The log holds recipient, subject, decoded body and attachment, in that order. The attachment
    // stands as the request spells it, whereas the client below receives its canonical path.
    EXPECT_EQ(ran->run.log(),
              (QStringList{QStringLiteral("racun@firma.si"), QStringLiteral("Podatki od FIRMA19.P"),
                           QStringLiteral("vrstica\rdruga"), m_attachment}));
    // showLog has to replace the design text, not add to it.
    EXPECT_FALSE(logView(ran->window)->toPlainText().contains(QStringLiteral("Memo1")));
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].recipient, QStringLiteral("racun@firma.si"));
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    EXPECT_EQ(received[0].body, QStringLiteral("vrstica\rdruga"));
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(m_attachment).canonicalFilePath()});
}

TEST_F(MailHelperRunTest, EmptyRecipientStillHandsTheMessageOver)
{
    writeRequest("");
    const auto ran = run({QStringLiteral("VrnMail"), m_request});
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].recipient.isEmpty());
    // A mailto URI can carry recipients in its address part or in "to=" parameters, so both must
    // be empty.
    EXPECT_TRUE(received[0].to.isEmpty());
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    // The empty recipient still takes its place as the first line, which keeps the order of the
    // log.
    EXPECT_EQ(ran->run.log().first(), QString());
    EXPECT_FALSE(QFile::exists(m_request));
}

TEST_F(MailHelperRunTest, FailedSendLeavesTheErrorFileAndALaterSuccessKeepsIt)
{
    m_client.setExitCode(1);
    writeRequest("racun@firma.si");
    const auto failed = run({QStringLiteral("VrnMail"), m_request});

    // A refused message does not stop the work: the window stays closed and the request is
    // removed, just as after a success.
    EXPECT_FALSE(failed->run.windowMustOpen());
    EXPECT_FALSE(QFile::exists(m_request));
    const QByteArray expected = "racun@firma.si\r\nPodatki od FIRMA19.P\r\nvrstica\rdruga\r\n" +
                                m_attachment.toUtf8() + "\r\nE-mail ni bil poslan.\r\n";
    EXPECT_EQ(readAll(errorFile()), expected);
    EXPECT_EQ(failed->run.log().last(), QStringLiteral("E-mail ni bil poslan."));
    EXPECT_TRUE(
        logView(failed->window)->toPlainText().endsWith(QStringLiteral("E-mail ni bil poslan.")));
    // The error file lies beside the program, not beside the request.
    EXPECT_FALSE(QFile::exists(m_work.filePath(QStringLiteral("VrnMail.err"))));

    m_client.setExitCode(0);
    // The first run deleted the request, so it is written anew, with another recipient.
    writeRequest("drugi@firma.si");
    const auto sent = run({QStringLiteral("VrnMail"), m_request});
    EXPECT_FALSE(sent->run.windowMustOpen());
    // Two, because the recorder writes down the URI before it ends with the refusing code.
    EXPECT_EQ(m_client.received().size(), 2);
    // The file is still the first run's, byte for byte: a success neither deletes it nor adds to
    // it.
    EXPECT_EQ(readAll(errorFile()), expected);
    EXPECT_TRUE(m_reported.isEmpty());
}

TEST_F(MailHelperRunTest, AReadOnlyProgramFolderPutsTheErrorFileIntoTheDataFolder)
{
    m_client.setExitCode(1);
    writeRequest("racun@firma.si");
    // Nothing in the test creates this folder, so the run has to make it before it can write
    // there.
    const QString dataFolder = m_work.filePath(QStringLiteral("ProgramData/tovo")) + u'/';
    ReadOnlyFolder readOnly(m_programDir.path().toStdString());
    // Permissions do not bind every user, root for example, so the test first makes sure that the
    // folder really refuses new files.
    ASSERT_TRUE(readOnly.refusesNewFiles()) << "the test cannot make a read-only folder here";
    // Put together by hand, because the fixture's run() sets no data folder and both folders must
    // be set before the work starts.
    auto ran =
        std::make_unique<RunOnWindow>([this](const QString& text) { m_reported.append(text); });
    ran->run.setProgramFolder(programFolder());
    ran->run.setDataFolder(dataFolder);
    ran->run.run({QStringLiteral("VrnMail"), m_request});

    EXPECT_TRUE(m_reported.isEmpty()) << m_reported.join(u'|').toStdString();
    EXPECT_TRUE(
        readAll(dataFolder + QStringLiteral("VrnMail.err")).endsWith("E-mail ni bil poslan.\r\n"));
    EXPECT_FALSE(QFile::exists(errorFile()));
}

TEST_F(MailHelperRunTest, ErrorThatStopsTheWorkOpensTheWindowAndKeepsTheRequest)
{
    m_client.setExitCode(1);
    writeRequest("racun@firma.si");
    // The program folder does not exist, so the refused message leaves an error file that cannot
    // be written. That failure, not the refusal, is what stops the work.
    const auto ran = run({QStringLiteral("VrnMail"), m_request},
                         m_programDir.filePath(QStringLiteral("not here")) + u'/');

    EXPECT_TRUE(ran->run.windowMustOpen());
    ASSERT_EQ(m_reported.size(), 1);
    const QString errorFile = m_programDir.filePath(QStringLiteral("not here/VrnMail.err"));
    EXPECT_TRUE(m_reported[0].startsWith(
        QStringLiteral("Datoteke \"%1\" ni mogoče ustvariti: ").arg(errorFile)))
        << m_reported[0].toStdString();
    // The work stopped before the clean-up, so the request is still there.
    EXPECT_TRUE(QFile::exists(m_request));
    EXPECT_TRUE(logView(ran->window)->toPlainText().startsWith(QStringLiteral("racun@firma.si")));
    // The closing line is in the log although its file could not be written.
    EXPECT_TRUE(
        logView(ran->window)->toPlainText().endsWith(QStringLiteral("E-mail ni bil poslan.")));
}

} // namespace
