#pragma once
// The deliveries that a verified archive can go to. The archive step chooses one; the
// assembly of a run gives it the delivery that does the work. Each delivery returns what it
// achieved as a value; none of them writes the run's result anywhere else.

#include "platform/Status.h"
#include "tovo/core/TransferRun.h"

#include <QByteArray>
#include <QString>

namespace tovo {

// What the upload of a run's archive achieved.
struct UploadOutcome
{
    // An error the upload does not handle itself (an installation fault, a server that
    // cannot be reached or refuses the login): the run ends with it through the general
    // error report. The facts below still say how far the upload got.
    platform::Status error;
    bool confirmed = false;          // the archive lies under its final name, as seen below
    UploadConfirmation confirmation; // only when confirmed
    int tries = 0;                   // connections tried, the first one counted; 0: none made
    bool retriesUsedUp = false;      // a fault that may pass outlasted every try
    // Why the archive was not confirmed, as the progress line said it; empty when it was,
    // or when a message told why.
    QString reason;
    // The first line of the service folder's notification address file; empty when the
    // folder has none.
    QString notificationAddress;
    // Uploaded over SFTP (install.ini Protocol=sftp), to the server that showed this host key
    // ("SHA256:..."); over FTP false and empty.
    bool overSftp = false;
    QString hostKeyFingerprint;
};

// What became of the notification after an upload.
struct NotificationOutcome
{
    // An error the notification does not handle itself (an account whose port is not a
    // number, an installation fault): the run ends with it through the general error report.
    platform::Status error;
    bool sent = false; // the mail client took it, or the SMTP server accepted it
};

// What became of the archive handed to the mail client.
struct HandOverOutcome
{
    // False when the message did not reach the mail client (or the mail helper): no address,
    // the client refused it, or the request for the helper could not be made. The person has
    // been told why.
    bool handedOver = false;
    DeliveryRoute route = DeliveryRoute::MailClient; // or MailHelper, when it went through it
};

class Delivery
{
public:
    virtual ~Delivery() = default;

    // Uploads the archive into the service folder named by the (scrambled) transfer code
    // under `remoteName`; confirmed only when the stored file was seen on the server.
    // `archiveSha256` is the archive's SHA-256 in lower-case hex, as packed.
    virtual UploadOutcome upload(const QString& transferCode, const QString& archivePath,
                                 const QString& remoteName, const QString& archiveSha256) = 0;

    // The notification after a confirmed upload: through the mail client to `email`, or,
    // without one, over SMTP to `notificationAddress`, the address the upload found.
    virtual NotificationOutcome notify(const QString& email,
                                       const QString& notificationAddress) = 0;

    // Hands the archive to the mail client; reports its own failures to the person.
    virtual HandOverOutcome handOver(const QString& email, const QString& archivePath) = 0;
};

} // namespace tovo
