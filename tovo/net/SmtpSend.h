#pragma once
// One message sent over SMTP: connect (implicit TLS or STARTTLS), log in when the server
// announces authentication, and send a multipart/mixed message with one HTML part.

#include "platform/Status.h"
#include "tovo/net/NetTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovo {

enum class SmtpSecurity
{
    ImplicitTls,       // TLS from the first byte (smtps)
    StartTlsIfOffered, // STARTTLS when the server offers it, plain otherwise
    StartTlsRequired,  // no message without STARTTLS
    Plain,             // no TLS at all
};

struct SmtpMessage
{
    QString host; // a name, an IPv4 address or an IPv6 address (with or without brackets)
    int port = 25;
    SmtpSecurity security = SmtpSecurity::StartTlsIfOffered;
    QString user; // empty: no login
    QString password;
    QByteArray loginOptions;   // e.g. "AUTH=LOGIN"; empty: any mechanism the server offers
    QByteArray sender;         // the envelope sender, "<address>"
    QStringList recipients;    // envelope recipients, plain addresses
    QList<QByteArray> headers; // complete header lines, without line ends
    QByteArray html;           // the one part's body, UTF-8, sent quoted-printable
    NetworkLimits limits;
    TlsPolicy tls;
    ProxyPolicy proxy{};
};

struct SmtpReply
{
    NetError error;
    bool addressValid = true; // false: no address could be made of the host and port
    QString lastCommand;      // the verb of the last command sent ("MAIL", "RCPT", "DATA"...)
};

// Sends `message`; `pump` is called while the server is waited for (may be empty). A failed
// Result only when the request cannot be set up: an unreadable CA bundle.
platform::Result<SmtpReply> sendSmtp(const SmtpMessage& message, const EventPump& pump = {});

} // namespace tovo
