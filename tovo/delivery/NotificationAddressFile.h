#pragma once
// The notification address file of a service folder ("<service folder>.mail"): its first
// line is the list of addresses that the notification after an upload goes to.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovo {

// The file's largest size worth reading; far above any real one.
inline constexpr qint64 kMaxAddressFileBytes = 64 * 1024;

// The first line of the file's `bytes`, when it can be a list of addresses: a byte-order mark
// chooses its encoding, otherwise the installation's 8-bit code page. Nothing for a file
// without a line, a line of more than 1000 characters, or one with a control character.
std::optional<QString> notificationAddressOf(const QByteArray& bytes);

// The most addresses a notification goes to, and the longest address (RFC 5321's path of 256
// octets less its angle brackets).
inline constexpr qsizetype kMaxNotificationRecipients = 10;
inline constexpr qsizetype kMaxMailboxLength = 254;

// Whether `address` is a mailbox as SMTP knows it (RFC 5321): Local-part "@" Domain, the local
// part a dot-atom or a quoted string, the domain a host name or an address literal
// ("[192.0.2.1]", "[IPv6:2001:db8::1]"); ASCII only, at most kMaxMailboxLength characters.
bool isSmtpMailbox(const QString& address);

// The addresses of a recipient text, split at the commas outside quoted local parts and
// stripped of blanks; empty parts are skipped. Nothing when the text is longer than 1000
// characters, names more than kMaxNotificationRecipients addresses, or holds anything that
// is not a mailbox.
std::optional<QStringList> notificationRecipients(const QString& text);

} // namespace tovo
