#include "tovo/delivery/FailureMail.h"

#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/delivery/AccountData.h"
#include "tovo/delivery/MailHeaders.h"
#include "tovo/delivery/SmtpNotification.h"
#include "tovo/net/Retry.h"
#include "tovo/net/SmtpSend.h"

namespace tovo {

namespace {

// Day first with a 24-hour clock, as in 05.03.2024 14:07; an invalid time gives an empty text.
QString timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

void warn(RunOperator& op, const QString& why)
{
    op.showWarning(QStringLiteral("Opozorilo: e-pošta o neuspešnem prenosu ni bila poslana: ") +
                   why);
}

} // namespace

// Names the start of the run, while the Date header carries the time of sending.
QString failureMailSubject(const FailureFacts& facts)
{
    return QStringLiteral("Samodejni prenos podatkov %1 ni uspel (%2)")
        .arg(facts.dataSet, timeText(facts.started));
}

QString failureMailHtml(const FailureFacts& facts)
{
    // Escaping must come before the line breaks are replaced, or the inserted <br> tags would
    // themselves be escaped and shown as text.
    QString why = facts.failure.toHtmlEscaped();
    why.replace(u'\n', QStringLiteral("<br>\r\n"));
    // All five values go in with one arg call, so a "%1" inside a failure text is not taken for a
    // placeholder, as it could be in a chain of calls.
    return QStringLiteral("<html><body>\r\n<p>Samodejni prenos podatkov <b>%1</b> na računalniku "
                          "%2, začet %3, ni uspel: %4.</p>\r\n<p>%5</p>\r\n<p>Prenos ponovite v "
                          "oknu programa (gumb \"Začni\"); zgodovino prenosov kaže gumb "
                          "\"Zgodovina\".</p>\r\n</body></html>\r\n")
        .arg(facts.dataSet.toHtmlEscaped(), facts.computer.toHtmlEscaped(), timeText(facts.started),
             facts.outcome.toHtmlEscaped(), why);
}

FailureMailState sendFailureMail(const InstallSettings& install, const DeliveryOptions& options,
                                 RunOperator& op, const FailureFacts& facts)
{
    const QString to = install.failureMailTo();
    if (to.isEmpty())
        return FailureMailState::NotAsked;
    const QStringList recipients = splitRecipients(to);
    const platform::Result<QString> sender = install.senderAddress();
    const platform::Result<QString> accountFile = install.failureSmtpAccountFile();
    for (const platform::Status& missing : {sender.status(), accountFile.status()}) {
        if (!missing) {
            warn(op, QString::fromStdString(missing.message()));
            return FailureMailState::Failed;
        }
    }
    if (recipients.isEmpty() || hasLineBreak(to) || hasLineBreak(*sender) ||
        hasLineBreak(facts.dataSet) || hasLineBreak(facts.computer)) {
        warn(op, QStringLiteral("FailureMailTo v install.ini ne da nobenega naslova."));
        return FailureMailState::Failed;
    }

    AccountService service(install, options, {},
                           [&op](const QString& line) { op.announceRetry(line); });
    SmtpAccount account;
    if (const platform::Status fetched = service.fetchSmtpAccount(account, *accountFile);
        !fetched) {
        warn(op, QString::fromStdString(fetched.message()));
        return FailureMailState::Failed;
    }
    bool portOk = false;
    const int port = account.port.trimmed().toInt(&portOk);
    if (account.host.trimmed().isEmpty() || !portOk) {
        warn(op, QStringLiteral("računa SMTP ni bilo mogoče prenesti s spletne storitve."));
        return FailureMailState::Failed;
    }

    SmtpMessage message = smtpMessageFor(account, port, *sender, recipients, install, options);
    message.headers = {
        "Date: " + facts.now.toString(Qt::RFC2822Date).toLatin1(),
        mailboxHeader("From", QStringLiteral("Priprava podatkov za prenos"), *sender),
        toHeader(recipients), unstructuredHeader("Subject", failureMailSubject(facts)),
        messageIdHeader(*sender)};
    message.html = failureMailHtml(facts).toUtf8();

    // Tried again only while the server never answered: once it has, the message may have
    // been taken.
    RetryRun tries(options.retry, [&op](const QString& line) { op.announceRetry(line); }, {});
    platform::Result<SmtpReply> reply = sendWithAccountLogin(message);
    while (reply && reply->addressValid && reply->error.reply == 0 && tries.again(reply->error))
        reply = sendWithAccountLogin(message);
    if (!reply) {
        warn(op, QString::fromStdString(reply.status().message()));
        return FailureMailState::Failed;
    }
    if (!reply->addressValid) {
        warn(op, QStringLiteral("naslov ali vrata strežnika v podatkih računa niso veljavni."));
        return FailureMailState::Failed;
    }
    if (reply->error.failed()) {
        warn(op, smtpFailureMessage(describeSmtpFailure(reply->error, reply->lastCommand)));
        return FailureMailState::Failed;
    }
    op.showWarning(QStringLiteral("E-pošta o neuspešnem prenosu je bila poslana na naslov ") + to +
                   u'.');
    return FailureMailState::Sent;
}

} // namespace tovo
