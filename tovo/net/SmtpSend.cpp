#include "tovo/net/SmtpSend.h"

#include "tovo/net/CurlEasy.h"

#include <cstring>

namespace tovo {

namespace {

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

long useSsl(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::StartTlsRequired:
        return CURLUSESSL_ALL;
    case SmtpSecurity::StartTlsIfOffered:
        return CURLUSESSL_TRY;
    case SmtpSecurity::ImplicitTls:
    case SmtpSecurity::Plain:
        break;
    }
    return CURLUSESSL_NONE;
}

} // namespace

platform::Result<SmtpReply> sendSmtp(const SmtpMessage& message, const EventPump& pump)
{
    // Owned here and declared before the session: curl refers to them until its handle goes.
    curl::List headers;
    curl::List rcpt;
    curl::Mime mime;
    SmtpReply reply;

    curl::Session session(pump);
    if (const platform::Status configured =
            session.configure(message.limits, message.tls, message.proxy);
        !configured)
        return configured;
    CURL* easy = session.easy();

    const char* scheme = message.security == SmtpSecurity::ImplicitTls ? "smtps" : "smtp";
    const std::optional<QByteArray> url = curl::buildUrl(scheme, message.host, message.port);
    if (!url) {
        reply.addressValid = false;
        return reply;
    }
    session.setUrl(*url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_USE_SSL, useSsl(message.security));
    // Without a user name curl does not log in; with one it logs in only when the server
    // announces authentication, and sends without logging in otherwise.
    const QByteArray user = message.user.toUtf8();
    const QByteArray password = message.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        if (!message.loginOptions.isEmpty())
            curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, message.loginOptions.constData());
    }

    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, message.sender.constData());
    bool built = true;
    for (const QString& address : message.recipients)
        built = built && curl::append(rcpt, address.toUtf8());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt.get());
    for (const QByteArray& line : message.headers)
        built = built && curl::append(headers, line);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    // multipart/mixed with one UTF-8 HTML part; the body of the message itself is empty.
    mime.reset(curl_mime_init(easy));
    curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
    if (!built || !part ||
        curl_mime_data(part, message.html.constData(), static_cast<size_t>(message.html.size())) !=
            CURLE_OK ||
        curl_mime_type(part, "text/html; charset=UTF-8") != CURLE_OK ||
        curl_mime_encoder(part, "quoted-printable") != CURLE_OK) {
        reply.error.kind = NetErrorKind::OutOfMemory;
        return reply;
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());

    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &traceCommand);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &reply.lastCommand);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);

    reply.error = session.perform();
    return reply;
}

} // namespace tovo
