// The delivery a run uses: the archive by e-mail and the mail-client notification.

#include "test_mail_support.h"
#include "tests/mailhelper/RecordingMailClient.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/TransferDelivery.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingRunOperator;
using tovo::TransferDelivery;

class TransferDeliveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_archive = m_dir.filePath(QStringLiteral("FIRMA19P.ZIP"));
        ASSERT_TRUE(mailtest::writeFile(m_archive, "PK"));
    }

    std::unique_ptr<TransferDelivery> delivery()
    {
        return std::make_unique<TransferDelivery>(m_operator, m_session, tovo::DeliveryOptions{},
                                                  false, QString(), nullptr,
                                                  [this] { return m_now; });
    }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_dir;
    QString m_archive;
    tovo::InstallSettings m_install = tovo::InstallSettings::fromValues({});
    tovo::TransferSession m_session{m_install};
    QString& m_dataSet = m_session.dataSet = QStringLiteral("FIRMA19.P");
    QDateTime m_now;
    RecordingRunOperator m_operator;
};

TEST_F(TransferDeliveryTest, NotificationGoesToTheMailClientWithDateAndTime)
{
    struct Case
    {
        QDateTime now;
        const char* expectedText;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
         "05.03.2024 07:08:09: na FTP so prepisani podatki od FIRMA19.P"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 0)),
         "31.12.1999 23:59:00: na FTP so prepisani podatki od FIRMA19.P"},
    };
    for (const Case& c : cases) {
        m_now = c.now;
        const tovo::NotificationOutcome outcome =
            delivery()->notify(QStringLiteral("obvestila@firma.si"), QString());
        EXPECT_TRUE(outcome.error.ok());
        EXPECT_TRUE(outcome.sent);
    }
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(received[i].recipient, QStringLiteral("obvestila@firma.si"));
        EXPECT_EQ(received[i].subject, QStringLiteral("Na FTP so prepisani podatki od FIRMA19.P"));
        EXPECT_EQ(received[i].body, QString::fromUtf8(cases[i].expectedText));
        EXPECT_TRUE(received[i].attachments.isEmpty());
    }
    EXPECT_TRUE(m_operator.messages.isEmpty());
}

TEST_F(TransferDeliveryTest, BlankNotificationAddressIsReported)
{
    const tovo::NotificationOutcome outcome =
        delivery()->notify(QStringLiteral("   "), QStringLiteral("racunovodja@servis.example"));
    EXPECT_TRUE(outcome.error.ok());
    EXPECT_FALSE(outcome.sent) << "a blank address sends nothing, and says so";
    EXPECT_EQ(m_operator.messages,
              QStringList{QStringLiteral(
                  "Elektronski naslov za pošiljanje obvestila o prepisu podatkov ni podan.")});
    EXPECT_TRUE(m_client.received().isEmpty());
}

TEST_F(TransferDeliveryTest, SmtpNotificationWithoutItsInstallationSettingsIsAnError)
{
    const tovo::NotificationOutcome outcome =
        delivery()->notify(QString(), QStringLiteral("racunovodja@servis.example"));
    const platform::Status& status = outcome.error;
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(outcome.sent);
    EXPECT_NE(status.message().find("SmtpAccountFile"), std::string::npos);
    EXPECT_TRUE(m_operator.messages.isEmpty());
    EXPECT_TRUE(m_client.received().isEmpty());
}

TEST_F(TransferDeliveryTest, ArchiveIsMailedUnderTheDataSetChosenAtDelivery)
{
    auto run = delivery();
    m_dataSet = QStringLiteral("SKUPNO    ");
    EXPECT_TRUE(run->handOver(QStringLiteral("racun@firma.si"), m_archive).handedOver);
    // Without an address nothing reaches the mail client, and the outcome says so.
    EXPECT_FALSE(run->handOver(QStringLiteral(""), m_archive).handedOver);

    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od SKUPNO    "));
    EXPECT_EQ(received[0].attachments, QStringList{QFileInfo(m_archive).canonicalFilePath()});
    EXPECT_EQ(m_operator.messages,
              QStringList{QStringLiteral("Elektronski naslov za pošiljanje podatkov ni podan.")});
}

} // namespace
