#pragma once
// The notification e-mail sent by the program itself over SMTP after an upload: an HTML
// message from the installation's sender address to the address the accounting service
// published, through the SMTP account downloaded from the maker's web service.

#include "platform/Status.h"
#include "tovo/delivery/AccountData.h"
#include "tovo/delivery/DeliveryOptions.h"
#include "tovo/net/NetTypes.h"
#include "tovo/net/SmtpSend.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tovo {

class InstallSettings;
class RunOperator;

// What the notification tells.
struct NotificationFacts
{
    QString companyName; // empty when the run found none
    QString endDateText; // the run's end date, "dd.mm.yyyy"
    QDateTime now;       // the local date and time of sending
};

// The port to connect to: implicit TLS (mode 1) moves the standard port 25 to 465, STARTTLS
// (modes 2 and 3) moves 465 to 25; any other port stays.
qint32 smtpPort(qint32 encryption, qint32 port);

// How a connection with the SMTP account's encryption mode (1 implicit TLS, 2 STARTTLS when
// offered, 3 STARTTLS required, anything else plain) and TLS version is secured. The version
// the account names (1: 1.1, 2: 1.2, anything else 1.0) never lowers the safe form: TLS 1.2
// or newer, always.
SmtpSecurity smtpSecurity(qint32 encryption);
TlsVersion smtpMinimumTls(qint32 tlsVersion);

// Refused before any AUTH was sent: the server offers no mechanism the message asked for.
bool offersNoMechanism(const platform::Result<SmtpReply>& reply);

// Sends `message` (from smtpMessageFor) with the account's login: LOGIN where the server
// offers it, PLAIN where it offers PLAIN but not LOGIN. A server that offers neither ends as
// offersNoMechanism() says, and no password was sent.
platform::Result<SmtpReply> sendWithAccountLogin(const SmtpMessage& message,
                                                 const EventPump& pump = {});

// What every mail of the installation sends alike: the SMTP account's connection (`port` as
// read from the account), LOGIN as its authentication (sendWithAccountLogin takes PLAIN
// where the server offers no LOGIN), the envelope from `sender` to
// `recipients`, the limits, the TLS policy and the proxy. The caller adds headers and body.
SmtpMessage smtpMessageFor(const SmtpAccount& account, qint32 port, const QString& sender,
                           const QStringList& recipients, const InstallSettings& install,
                           const DeliveryOptions& options);

// The To header of a message to `recipients`, folded when it would not fit one line, and a
// new Message-ID in the domain of `sender`.
QByteArray toHeader(const QStringList& recipients);
QByteArray messageIdHeader(const QString& sender);

// How a failed SMTP delivery is told: a failure to reach the server at all shows its kind
// before the fixed text of the connection box; a failure after the server answered shows
// the text alone.
struct SmtpFailure
{
    bool connection = false;
    QString kind; // a few stable words, only for a connection failure
    QString text; // never names the account's host, user, password or port
};

// How a failed exchange is told. `error.reply` is the last SMTP reply code the server gave (0
// when it gave none), `lastCommand` the verb of the last command sent ("MAIL", "RCPT",
// "DATA"...).
SmtpFailure describeSmtpFailure(const NetError& error, const QString& lastCommand);

// The message box text of a failure.
QString smtpFailureMessage(const SmtpFailure& failure);

class SmtpNotification
{
public:
    // `options` gives the SMTP limits and the retries (tried again only while the server
    // never answered: a message is never sent twice; each wait is announced through
    // RunOperator::announceRetry); it must outlive the notification. `account` is the
    // process-wide one, `notificationAddress` the one the upload found; `pump` lets the
    // window process its events while the server is waited for (may be empty).
    SmtpNotification(RunOperator& op, const InstallSettings& install,
                     const DeliveryOptions& options, const SmtpAccount& account,
                     QString notificationAddress, EventPump pump = {});

    // Sends the notification to `recipientText` (addresses separated by commas), or to the
    // notification address when it is empty, and tells the operator the outcome in a
    // message box. A failed Status only for what ends the run through the general error
    // report: a port that is not a decimal integer, a missing sender address, an unreadable
    // CA bundle.
    platform::Status notifyUpload(const QString& recipientText, const NotificationFacts& facts);

    // True after a notifyUpload that the server accepted.
    bool sent() const { return m_sent; }

private:
    RunOperator& m_op;
    const InstallSettings& m_install;
    const DeliveryOptions& m_options;
    const SmtpAccount& m_account;
    QString m_notificationAddress;
    EventPump m_pump;
    bool m_sent = false;
};

} // namespace tovo
