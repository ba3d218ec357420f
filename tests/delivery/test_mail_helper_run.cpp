// The archive by e-mail through the real VrnMail: the transfer program writes the request
// into a temporary folder whose path holds blanks, VrnMail hands it to xdg-email and the
// recording mail client behind it.

#include "test_mail_support.h"
#include "tests/mailhelper/RecordingMailClient.h"
#include "tovo/delivery/MailHandOver.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingRunOperator;
using tovo::MailHandOver;

class VrnMailRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        // A copy of the helper in a folder of its own: VrnMail.err is written beside it.
        const QString built = QStringLiteral(TOVO_BINARY_DIR "/mailhelper/VrnMail");
        // Checked first, so that a missing build is named as the cause instead of showing up as a
        // failed copy.
        ASSERT_TRUE(QFileInfo(built).isFile()) << "the VrnMail program is not built";
        QDir().mkpath(m_dir.filePath(QStringLiteral("program")));
        m_helper = m_dir.filePath(QStringLiteral("program/VrnMail"));
        ASSERT_TRUE(QFile::copy(built, m_helper));
        m_archive = m_dir.filePath(QStringLiteral("out/FIRMA19P.ZIP"));
        QDir().mkpath(QFileInfo(m_archive).path());
        ASSERT_TRUE(mailtest::writeFile(m_archive, "PK"));
        m_temp = m_dir.filePath(QStringLiteral("Local Settings/Temp dir"));
        // The helper's own run-time folder, so that it does not make one in the temporary
        // folder whose emptiness the tests check.
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // Access for the owner alone: Qt does not accept a run-time folder with wider permissions
        // and would choose another one.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Set only here, because the path is not known until the temporary folder exists; hence
        // the optional.
        m_runtime.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    QString errorFile() const { return m_dir.filePath(QStringLiteral("program/VrnMail.err")); }

    void sendArchive(const QString& email)
    {
        mailtest::TemporaryFolderOverride temp(m_temp);
        MailHandOver mail(m_operator, true, m_helper);
        mail.mailArchive(email, m_archive, QStringLiteral("FIRMA19.P"));
    }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_dir;
    QString m_helper;
    QString m_archive;
    QString m_temp;
    RecordingRunOperator m_operator;
    // Lets the helper, a Qt program, run on a machine without a display.
    mailtest::EnvironmentOverride m_platform{"QT_QPA_PLATFORM", "offscreen"};
    // Declared after m_dir and so destroyed before it, while the folder it names still exists.
    std::optional<mailtest::EnvironmentOverride> m_runtime;
};

TEST_F(VrnMailRunTest, RequestReachesTheMailClientAndIsGoneAfterwards)
{
    sendArchive(QStringLiteral("racun@firma.si"));

    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].recipient, QStringLiteral("racun@firma.si"));
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od FIRMA19.P"));
    EXPECT_TRUE(received[0].body.isEmpty());
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(m_archive).canonicalFilePath()});
    EXPECT_EQ(mailtest::folderEntries(m_temp), QStringList());
    // The error file is made for a failure only, so a good run must not leave one.
    EXPECT_FALSE(QFile::exists(errorFile()));
    EXPECT_TRUE(m_operator.messages.isEmpty());
}

TEST_F(VrnMailRunTest, NotificationTextKeepsItsLineBreaksThroughTheHelper)
{
    mailtest::TemporaryFolderOverride temp(m_temp);
    MailHandOver mail(m_operator, true, m_helper);
    EXPECT_EQ(mail.sendToMailClient(QStringLiteral("Na FTP so prepisani podatki od ŠKOFIJA"),
                                    QStringLiteral("prva\rdruga čž"), QString(),
                                    QStringLiteral("racun@firma.si")),
              0);
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].subject, QStringLiteral("Na FTP so prepisani podatki od ŠKOFIJA"));
    EXPECT_EQ(received[0].body, QStringLiteral("prva\rdruga čž"));
    EXPECT_TRUE(received[0].attachments.isEmpty());
}

TEST_F(VrnMailRunTest, FailedSendIsToldOnlyByTheErrorFileWhichALaterSuccessKeeps)
{
    // The client refuses the message after the helper has started, so the failure is known to the
    // helper and not to the transfer program.
    m_client.setExitCode(1);
    sendArchive(QStringLiteral("racun@firma.si"));

    // The transfer program shows nothing: the helper reports its own failures.
    EXPECT_TRUE(m_operator.messages.isEmpty());
    EXPECT_EQ(mailtest::folderEntries(m_temp), QStringList());
    const QByteArray failed = mailtest::readFile(errorFile());
    // One line each for the recipient, the subject, the body, the archive and the notice. The body
    // is empty, which gives the two line ends in a row.
    EXPECT_EQ(failed, "racun@firma.si\r\nPodatki od FIRMA19.P\r\n\r\n" + m_archive.toUtf8() +
                          "\r\nE-mail ni bil poslan.\r\n");

    m_client.setExitCode(0);
    sendArchive(QStringLiteral("drugi@firma.si"));
    // The refused message is counted too: the recording client notes what it receives before it
    // ends with its code.
    EXPECT_EQ(m_client.received().size(), 2);
    // A success neither deletes the file nor adds to it, so the earlier failure can still be read.
    EXPECT_EQ(mailtest::readFile(errorFile()), failed);
    EXPECT_EQ(mailtest::folderEntries(m_temp), QStringList());
}

} // namespace
