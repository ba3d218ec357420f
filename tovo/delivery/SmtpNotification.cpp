#include "tovo/delivery/SmtpNotification.h"

#include "tovo/core/InstallSettings.h"
#include "tovo/delivery/MailHeaders.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/core/RunOperator.h"

#include <QUuid>

#include <cstring>
#include <memory>

namespace tovo {

namespace {

// The encryption modes of the SMTP account.
constexpr qint32 kImplicitTls = 1;
constexpr qint32 kStartTlsWhenOffered = 2;
constexpr qint32 kStartTlsRequired = 3;

const QString kConnectionBox = QStringLiteral(" Napaka pri dostopu do SMTP strežnika : ");

struct SlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeFree
{
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct UrlFree
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlList = std::unique_ptr<curl_slist, SlistFree>;

bool append(CurlList& list, const QByteArray& line)
{
    curl_slist* head = curl_slist_append(list.get(), line.constData());
    if (head && !list)
        list.reset(head);
    return head != nullptr;
}

// The lowest TLS version the account allows; newer ones are always allowed as well.
long minimumTlsVersion(qint32 ssl)
{
    switch (ssl) {
    case 1:
        return CURL_SSLVERSION_TLSv1_1;
    case 2:
        return CURL_SSLVERSION_TLSv1_2;
    default:
        return CURL_SSLVERSION_TLSv1_0;
    }
}

// Remembers the verb of the last SMTP command, so that a refusal can say what was refused.
// Only the known verbs are compared; every other line (the login's encoded user name and
// password among them) is neither kept nor looked at further. QUIT is not one of them: curl
// sends it when it drops a connection after a refusal, before the refusal is returned.
int traceCommand(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    static const char* const verbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA"};
    for (const char* verb : verbs) {
        const size_t n = std::strlen(verb);
        if (size >= n && std::memcmp(data, verb, n) == 0 &&
            (size == n || data[n] == ' ' || data[n] == ':' || data[n] == '\r')) {
            *static_cast<QString*>(user) = QString::fromLatin1(verb);
            break;
        }
    }
    return 0;
}

bool isTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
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

// The To line; addresses go on lines of their own when they do not fit on one.
QByteArray toHeader(const QStringList& recipients)
{
    const QByteArray oneLine = "To: " + recipients.join(QStringLiteral(", ")).toUtf8();
    if (oneLine.size() <= 78)
        return oneLine;
    return "To: " + recipients.join(QStringLiteral(",\r\n ")).toUtf8();
}

QByteArray messageId(const QString& sender)
{
    const qsizetype at = sender.lastIndexOf(u'@');
    const QString domain = at >= 0 ? sender.mid(at + 1) : QStringLiteral("localhost");
    return "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
           domain.toUtf8() + '>';
}

} // namespace

qint32 smtpPort(qint32 sifriranje, qint32 port)
{
    if (sifriranje == kImplicitTls && port == 25)
        return 465;
    if ((sifriranje == kStartTlsWhenOffered || sifriranje == kStartTlsRequired) && port == 465)
        return 25;
    return port;
}

// libcurl connects, greets, switches to TLS, logs in and sends in one call, so where the
// exchange broke down is read from its outcome. Whatever ended before the server gave any
// reply (its name not resolved, the connection refused or timed out, the TLS handshake or
// certificate check of implicit TLS failing, silence instead of a greeting) is a failure
// to reach the server: its kind and the connection box. Whatever ended after the server
// had answered is a failure while sending, told by its text alone: STARTTLS required but
// not offered, the TLS negotiation after STARTTLS, the login, the sender, a recipient or
// the message refused, a time-out in the middle of the exchange.
SmtpFailure describeSmtpFailure(CURLcode code, long replyCode, const QString& lastCommand)
{
    SmtpFailure failure;
    if (replyCode == 0) {
        failure.connection = true;
        failure.text = describeCurlError(code);
        if (code == CURLE_COULDNT_RESOLVE_HOST)
            failure.kind = QStringLiteral("Napaka naslova");
        else if (code == CURLE_OPERATION_TIMEDOUT)
            failure.kind = QStringLiteral("Prekoračen čas");
        else if (isTlsFailure(code))
            failure.kind = QStringLiteral("Napaka TLS");
        else
            failure.kind = QStringLiteral("Napaka povezave");
        return failure;
    }
    // curl reports a refused command as a send or receive error, or as a strange reply;
    // the server's code and the command it answered say more.
    const bool refused =
        code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_WEIRD_SERVER_REPLY;
    failure.text =
        refused && replyCode >= 400 ? refusal(lastCommand, replyCode) : describeCurlError(code);
    return failure;
}

QString smtpFailureMessage(const SmtpFailure& failure)
{
    return failure.connection ? failure.kind + kConnectionBox + failure.text : failure.text;
}

SmtpNotification::SmtpNotification(RunOperator& op, const InstallSettings& install,
                                   const TSMTPdata& account, const QString& notificationAddress,
                                   std::function<void()> pump)
    : m_op(op), m_install(install), m_account(account), m_notificationAddress(notificationAddress),
      m_pump(std::move(pump))
{
}

platform::Status SmtpNotification::sendmailVerant(const QString& recipientArgument,
                                                  const NotificationFacts& facts)
{
    const QString recipientText =
        recipientArgument.isEmpty() ? m_notificationAddress : recipientArgument;
    const platform::Result<qint32> accountPort =
        accountInteger(m_account.vrata, QStringLiteral("Vrata strežnika SMTP"));
    if (!accountPort)
        return accountPort.status();
    const platform::Result<QString> sender = m_install.senderAddress();
    if (!sender)
        return sender.status();

    const qint32 mode = m_account.sifriranje;
    const qint32 port = smtpPort(mode, *accountPort);

    // A value that would end its header line or SMTP command is refused, never sent.
    if (hasLineBreak(facts.companyName) || hasLineBreak(facts.endDateText) ||
        hasLineBreak(*sender) || hasLineBreak(recipientText)) {
        m_op.showMessage(QStringLiteral(
            "Obvestila ni mogoče poslati: ime stranke, datum ali naslov vsebuje prelom vrstice."));
        return {};
    }
    const QStringList recipients = splitRecipients(recipientText);
    if (recipients.isEmpty()) {
        m_op.showMessage(QStringLiteral("Sporočilo nima nobenega prejemnika."));
        return {};
    }

    // Owned here and declared before the session: curl refers to them until its handle goes.
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    CurlList headers;
    CurlList rcpt;
    std::unique_ptr<curl_mime, MimeFree> mime;
    QString lastCommand;

    CurlSession session(m_pump);
    const platform::Status configured = session.configure(
        limits, TlsPolicy{m_install.caBundle(), minimumTlsVersion(m_account.ssl)});
    if (!configured)
        return configured;
    CURL* easy = session.easy();

    QString host = m_account.streznik;
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']'; // an IPv6 address
    const bool urlOk =
        url && !host.isEmpty() &&
        curl_url_set(url.get(), CURLUPART_SCHEME, mode == kImplicitTls ? "smtps" : "smtp", 0) ==
            CURLUE_OK &&
        curl_url_set(url.get(), CURLUPART_HOST, host.toUtf8().constData(), 0) == CURLUE_OK &&
        curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(port).constData(), 0) ==
            CURLUE_OK;
    if (!urlOk) {
        m_op.showMessage(smtpFailureMessage(
            {true, QStringLiteral("Napaka naslova"),
             QStringLiteral("Naslov ali vrata strežnika v podatkih računa niso veljavni.")}));
        return {};
    }
    curl_easy_setopt(easy, CURLOPT_CURLU, url.get());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_USE_SSL,
                     mode == kStartTlsRequired      ? CURLUSESSL_ALL
                     : mode == kStartTlsWhenOffered ? CURLUSESSL_TRY
                                                    : CURLUSESSL_NONE);
    // Without a user name curl does not log in; with one it logs in only when the server
    // announces authentication, and sends without logging in otherwise.
    const QByteArray user = m_account.prijava.toUtf8();
    const QByteArray password = m_account.geslo.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const QByteArray from = '<' + sender->toUtf8() + '>';
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    bool listsOk = true;
    for (const QString& address : recipients)
        listsOk = listsOk && append(rcpt, address.toUtf8());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt.get());

    const QString subject = smtpNotificationSubject(facts.companyName, facts.endDateText);
    listsOk = listsOk &&
              append(headers, "Date: " + facts.now.toString(Qt::RFC2822Date).toLatin1()) &&
              append(headers, mailboxHeader("From", facts.companyName, *sender)) &&
              append(headers, toHeader(recipients)) &&
              append(headers, unstructuredHeader("Subject", subject)) &&
              append(headers, messageId(*sender));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    // multipart/mixed with one UTF-8 HTML part; the body of the message itself is empty.
    mime.reset(curl_mime_init(easy));
    curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
    const QByteArray html =
        smtpNotificationHtml(facts.companyName, facts.endDateText, facts.now).toUtf8();
    if (!listsOk || !part || curl_mime_data(part, html.constData(), html.size()) != CURLE_OK ||
        curl_mime_type(part, "text/html; charset=UTF-8") != CURLE_OK ||
        curl_mime_encoder(part, "quoted-printable") != CURLE_OK) {
        m_op.showMessage(describeCurlError(CURLE_OUT_OF_MEMORY));
        return {};
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());

    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &traceCommand);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &lastCommand);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);

    const CURLcode code = session.perform();
    if (code == CURLE_OK) {
        m_op.showMessage(
            QStringLiteral(
                "Obvestilo o prepisu podatkov je bilo poslano po elektronski pošti na naslov ") +
            recipientText + u'.');
        return {};
    }
    long replyCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &replyCode);
    m_op.showMessage(smtpFailureMessage(describeSmtpFailure(code, replyCode, lastCommand)));
    return {};
}

} // namespace tovo
