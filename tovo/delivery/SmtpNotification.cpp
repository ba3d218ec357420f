#include "tovo/delivery/SmtpNotification.h"

#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/delivery/MailHeaders.h"
#include "tovo/delivery/NotificationAddressFile.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/net/Retry.h"
#include "tovo/net/SmtpSend.h"

#include <QUuid>

namespace tovo {

namespace {

// The encryption modes of the SMTP account.
constexpr qint32 kImplicitTls = 1;
constexpr qint32 kStartTlsWhenOffered = 2;
constexpr qint32 kStartTlsRequired = 3;

const QString kConnectionBox = QStringLiteral(" Napaka pri dostopu do SMTP strežnika : ");
const QString kOutdatedTls = QStringLiteral(
    "Strežnik e-pošte podpira le zastarelo različico TLS, ki ni varna; obvestite ponudnika "
    "e-pošte ali računovodski servis.");

// The failure's text; the mail server's outdated TLS is the provider's to mend.
QString failureText(const NetError& error)
{
    return error.kind == NetErrorKind::TlsOutdated ? kOutdatedTls : describeNetError(error);
}

QString refusal(const QString& lastCommand, long replyCode)
{
    const QString reply = QStringLiteral(" (odgovor %1).").arg(replyCode);
    if (lastCommand == u"RCPT")
        return QStringLiteral("Strežnik je zavrnil prejemnika sporočila") + reply;
    if (lastCommand == u"MAIL")
        return QStringLiteral("Strežnik je zavrnil pošiljatelja sporočila") + reply;
    if (lastCommand == u"DATA")
        return QStringLiteral("Strežnik je zavrnil sporočilo") + reply;
    if (lastCommand == u"AUTH")
        return QStringLiteral("Strežnik je zavrnil prijavo") + reply;
    if (lastCommand == u"STARTTLS")
        return QStringLiteral("Strežnik ni začel varne povezave (TLS)") + reply;
    return QStringLiteral("Strežnik je zavrnil zahtevo") + reply;
}

} // namespace

// The To line; addresses go on lines of their own when they do not fit on one.
QByteArray toHeader(const QStringList& recipients)
{
    const QByteArray oneLine = "To: " + recipients.join(QStringLiteral(", ")).toUtf8();
    if (oneLine.size() <= 78)
        return oneLine;
    return "To: " + recipients.join(QStringLiteral(",\r\n ")).toUtf8();
}

QByteArray messageIdHeader(const QString& sender)
{
    const qsizetype at = sender.lastIndexOf(u'@');
    const QString domain = at >= 0 ? sender.mid(at + 1) : QStringLiteral("localhost");
    return "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
           domain.toUtf8() + '>';
}

bool offersNoMechanism(const platform::Result<SmtpReply>& reply)
{
    return reply && reply->error.kind == NetErrorKind::LoginDenied && reply->lastCommand != u"AUTH";
}

platform::Result<SmtpReply> sendWithAccountLogin(const SmtpMessage& message, const EventPump& pump)
{
    platform::Result<SmtpReply> reply = sendSmtp(message, pump);
    if (!offersNoMechanism(reply) || message.user.isEmpty())
        return reply;
    // PLAIN for a server that offers it but not LOGIN (as a Dovecot-backed Postfix).
    SmtpMessage plain = message;
    plain.loginOptions = "AUTH=PLAIN";
    return sendSmtp(plain, pump);
}

SmtpMessage smtpMessageFor(const SmtpAccount& account, qint32 port, const QString& sender,
                           const QStringList& recipients, const InstallSettings& install,
                           const DeliveryOptions& options)
{
    SmtpMessage message;
    message.host = account.host;
    message.port = smtpPort(account.encryption, port);
    message.security = smtpSecurity(account.encryption);
    message.user = account.user;
    message.password = account.password;
    message.loginOptions = "AUTH=LOGIN";
    message.sender = '<' + sender.toUtf8() + '>';
    message.recipients = recipients;
    message.limits = options.smtpLimits;
    message.tls = TlsPolicy{install.caBundle(), smtpMinimumTls(account.tlsVersion)};
    message.proxy = options.proxy;
    return message;
}

// TLS 1.0 and 1.1 are not safe: whatever version the account names, TLS 1.2 is the lowest
// allowed, and newer ones are always allowed as well.
TlsVersion smtpMinimumTls(qint32)
{
    return TlsVersion::V1_2;
}

SmtpSecurity smtpSecurity(qint32 mode)
{
    switch (mode) {
    case kImplicitTls:
        return SmtpSecurity::ImplicitTls;
    case kStartTlsWhenOffered:
        return SmtpSecurity::StartTlsIfOffered;
    case kStartTlsRequired:
        return SmtpSecurity::StartTlsRequired;
    default:
        return SmtpSecurity::Plain;
    }
}

qint32 smtpPort(qint32 encryption, qint32 port)
{
    if (encryption == kImplicitTls && port == 25)
        return 465;
    if ((encryption == kStartTlsWhenOffered || encryption == kStartTlsRequired) && port == 465)
        return 25;
    return port;
}

// The exchange connects, greets, switches to TLS, logs in and sends in one request, so where
// it broke down is read from its outcome. Whatever ended before the server gave any reply
// (its name not resolved, the connection refused or timed out, the TLS handshake or
// certificate check of implicit TLS failing, silence instead of a greeting) is a failure to
// reach the server: its kind and the connection box. Whatever ended after the server had
// answered is a failure while sending, told by its text alone: STARTTLS required but not
// offered, the TLS negotiation after STARTTLS, the login, the sender, a recipient or the
// message refused, a time-out in the middle of the exchange.
SmtpFailure describeSmtpFailure(const NetError& error, const QString& lastCommand)
{
    SmtpFailure failure;
    if (error.reply == 0) {
        failure.connection = true;
        failure.text = failureText(error);
        if (error.kind == NetErrorKind::Resolve)
            failure.kind = QStringLiteral("Napaka naslova");
        else if (error.kind == NetErrorKind::TimedOut)
            failure.kind = QStringLiteral("Prekoračen čas");
        else if (isTlsFailure(error.kind))
            failure.kind = QStringLiteral("Napaka TLS");
        else
            failure.kind = QStringLiteral("Napaka povezave");
        return failure;
    }
    // A refused command ends the exchange as a broken or strange conversation; the server's
    // code and the command it answered say more.
    const bool refused =
        error.kind == NetErrorKind::ConnectionLost || error.kind == NetErrorKind::UnexpectedReply;
    failure.text =
        refused && error.reply >= 400 ? refusal(lastCommand, error.reply) : failureText(error);
    return failure;
}

QString smtpFailureMessage(const SmtpFailure& failure)
{
    return failure.connection ? failure.kind + kConnectionBox + failure.text : failure.text;
}

SmtpNotification::SmtpNotification(RunOperator& op, const InstallSettings& install,
                                   const DeliveryOptions& options, const SmtpAccount& account,
                                   QString notificationAddress, EventPump pump)
    : m_op(op), m_install(install), m_options(options), m_account(account),
      m_notificationAddress(std::move(notificationAddress)), m_pump(std::move(pump))
{
}

platform::Status SmtpNotification::notifyUpload(const QString& recipientArgument,
                                                const NotificationFacts& facts)
{
    // Check: what ends the run, then what only this notification cannot do.
    const QString recipientText =
        recipientArgument.isEmpty() ? m_notificationAddress : recipientArgument;
    const platform::Result<qint32> accountPort =
        accountInteger(m_account.port, QStringLiteral("Vrata strežnika SMTP"));
    if (!accountPort)
        return accountPort.status();
    const platform::Result<QString> sender = m_install.senderAddress();
    if (!sender)
        return sender.status();
    // A value that would end its header line or SMTP command is refused, never sent.
    if (hasLineBreak(facts.companyName) || hasLineBreak(facts.endDateText) ||
        hasLineBreak(*sender) || hasLineBreak(recipientText)) {
        m_op.showMessage(QStringLiteral(
            "Obvestila ni mogoče poslati: ime stranke, datum ali naslov vsebuje prelom vrstice."));
        return {};
    }
    // The address list comes from the accounting service's folder: only mailboxes go into
    // RCPT TO and To:, never parameters, controls or separators of other lines.
    const std::optional<QStringList> mailboxes = notificationRecipients(recipientText);
    if (!mailboxes) {
        m_op.showMessage(QStringLiteral(
            "Naslov za obvestilo, ki ga je objavil računovodski servis, ni veljaven naslov "
            "e-pošte; obvestilo ni bilo poslano."));
        return {};
    }
    const QStringList& recipients = *mailboxes;
    if (recipients.isEmpty()) {
        m_op.showMessage(QStringLiteral("Sporočilo nima nobenega prejemnika."));
        return {};
    }

    // Build: the account's connection and the message.
    SmtpMessage message =
        smtpMessageFor(m_account, *accountPort, *sender, recipients, m_install, m_options);
    const QString subject = smtpNotificationSubject(facts.companyName, facts.endDateText);
    message.headers = {"Date: " + facts.now.toString(Qt::RFC2822Date).toLatin1(),
                       mailboxHeader("From", facts.companyName, *sender), toHeader(recipients),
                       unstructuredHeader("Subject", subject), messageIdHeader(*sender)};
    message.html = smtpNotificationHtml(facts.companyName, facts.endDateText, facts.now).toUtf8();

    // Perform. The account logs in by LOGIN where the server offers it, and by PLAIN where
    // it offers PLAIN but not LOGIN (as a Dovecot-backed Postfix); a server that offers
    // neither is treated as one that offers no login, and no password was sent.
    // Only an exchange that never got a reply is tried again: once the server has
    // answered, the message may have been taken, and it must never arrive twice.
    RetryRun tries(
        m_options.retry, [this](const QString& line) { m_op.announceRetry(line); }, m_pump);
    platform::Result<SmtpReply> reply = sendWithAccountLogin(message, m_pump);
    while (reply && reply->addressValid && reply->error.reply == 0 && tries.again(reply->error))
        reply = sendWithAccountLogin(message, m_pump);
    if (offersNoMechanism(reply)) {
        message.user.clear();
        message.password.clear();
        reply = sendSmtp(message, m_pump);
    }
    if (!reply)
        return reply.status();

    // Tell.
    if (!reply->addressValid) {
        m_op.showMessage(smtpFailureMessage(
            {true, QStringLiteral("Napaka naslova"),
             QStringLiteral("Naslov ali vrata strežnika v podatkih računa niso veljavni.")}));
    } else if (reply->error.kind == NetErrorKind::OutOfMemory) {
        m_op.showMessage(describeNetError(reply->error));
    } else if (reply->error.ok()) {
        m_sent = true;
        m_op.showMessage(
            QStringLiteral(
                "Obvestilo o prepisu podatkov je bilo poslano po elektronski pošti na naslov ") +
            recipientText + u'.');
    } else {
        m_op.showMessage(smtpFailureMessage(describeSmtpFailure(reply->error, reply->lastCommand)));
    }
    return {};
}

} // namespace tovo
