#pragma once
// The delivery that a transfer run uses: the FTP upload, the archive by e-mail through the
// mail client, and the notification after an upload.

#include "tovo/core/Delivery.h"
#include "tovo/delivery/DeliveryOptions.h"
#include "tovo/delivery/MailHandOver.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tovo {

class RunOperator;
struct FtpUploadOutcome;
struct TransferSession;

// What the FTP upload of `archivePath` as `remoteName` achieved, as the run's delivery
// outcome: the tries, how the server confirmed it, and the service folder's address.
UploadOutcome uploadOutcomeOf(const FtpUploadOutcome& upload, const QString& remoteName,
                              const QString& archivePath);

class TransferDelivery final : public Delivery
{
public:
    // `session` gives the installation, keeps the downloaded accounts, and names the chosen
    // data set and the run's company and end date at the moment of delivery. `options` gives
    // the limits and the retries of every request (the run's one deadline included). `now`
    // gives the local date and time of a notification (the clock when not given).
    TransferDelivery(RunOperator& runOperator, TransferSession& session,
                     const DeliveryOptions& options, bool useMailHelper, QString helperPath,
                     void* parentWindow = nullptr, std::function<QDateTime()> now = {});

    // The FTP account downloaded anew (AccountService), then the FTP upload into the service
    // folder (FtpUpload). An account service that never answered is told in one progress
    // line; without an account nothing is uploaded. An error for what ends the run through
    // the general error report: an installation fault, and the upload's own.
    UploadOutcome upload(const QString& transferCode, const QString& archivePath,
                         const QString& remoteName, const QString& archiveSha256) override;

    // With an address: the mail-client notification (a blank address is reported to the
    // operator). Without one: the SMTP account is downloaded and the notification sent over
    // SMTP to `notificationAddress` (SmtpNotification), its outcome shown to the operator.
    // An error for what ends the run through the general error report: no SMTP account, an
    // account whose encryption mode, TLS version or port is not a number, an installation
    // fault.
    NotificationOutcome notify(const QString& email, const QString& notificationAddress) override;

    HandOverOutcome handOver(const QString& email, const QString& archivePath) override;

    TransferDelivery(const TransferDelivery&) = delete;
    TransferDelivery& operator=(const TransferDelivery&) = delete;

private:
    NotificationOutcome sendOverSmtp(const QString& notificationAddress);

    RunOperator& m_operator;
    TransferSession& m_session;
    const DeliveryOptions m_options;
    MailHandOver m_mail;
    std::function<QDateTime()> m_now;
};

} // namespace tovo
