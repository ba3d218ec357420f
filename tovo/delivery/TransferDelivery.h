#pragma once
// The delivery that a transfer run uses: the archive by e-mail through the mail client and
// the notification after an upload.

#include "tovo/delivery/AccountData.h"
#include "tovo/delivery/Delivery.h"
#include "tovo/delivery/MailHandOver.h"
#include "tovo/delivery/SmtpNotification.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tovo {

class InstallSettings;
class RunOperator;

// What the deliveries over the network need from the installation and from the main window,
// which owns the process-wide accounts and the notification address.
struct DeliveryContext
{
    const InstallSettings* install = nullptr;
    DeliveryAccounts* accounts = nullptr;
    QString* notificationAddress = nullptr;  // set by an upload, read by the notification
    std::function<QByteArray()> companyName; // UTF-8; empty when the run found none
    std::function<QString()> endDateText;    // the run's end date, "dd.mm.yyyy"
};

class TransferDelivery final : public Delivery
{
public:
    // `dataSetName` gives the chosen data set as listed (Userdir) at the moment of
    // delivery. `now` gives the local date and time of a notification (the clock when
    // not given).
    TransferDelivery(RunOperator& runOperator, DeliveryContext context, bool useMailHelper,
                     QString helperPath, std::function<QString()> dataSetName,
                     void* parentWindow = nullptr, std::function<QDateTime()> now = {});

    // The FTP upload into the service folder (FtpUpload).
    platform::Result<bool> UploadArchive(const QString& transferCode, const QString& archivePath,
                                         const QString& remoteName) override;

    // With an address: the mail-client notification (a blank address is reported to the
    // operator). Without one: the SMTP account is downloaded and the notification sent over
    // SMTP to the notification address (SmtpNotification), its outcome shown to the
    // operator. A failed Status for what ends the run through the general error report: an
    // account whose encryption mode, TLS version or port is not a number, an installation
    // fault.
    platform::Status sendmessage(const QString& email) override;

    bool sendmail(const QString& email, const QString& archivePath) override;

    // Limits of the SMTP account download and of the SMTP exchange; overridable by tests.
    NetworkLimits accountLimits;
    NetworkLimits smtpLimits = kSmtpLimits;

    TransferDelivery(const TransferDelivery&) = delete;
    TransferDelivery& operator=(const TransferDelivery&) = delete;

private:
    platform::Status sendOverSmtp();

    RunOperator& m_operator;
    DeliveryContext m_context;
    MailHandOver m_mail;
    std::function<QString()> m_dataSetName;
    std::function<QDateTime()> m_now;
};

} // namespace tovo
