#pragma once
// The notification address file of a service folder ("<service folder>.mail"): its first
// line is the list of addresses that the notification after an upload goes to.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovo {

// The file's largest size worth reading; far above any real one.
inline constexpr qint64 kMaxAddressFileBytes = 64 * 1024;

// The first line of the file's `bytes`, when it can be a list of addresses: a byte-order mark
// chooses its encoding, otherwise the installation's 8-bit code page. Nothing for a file
// without a line, a line of more than 1000 characters, or one with a control character.
std::optional<QString> notificationAddressOf(const QByteArray& bytes);

} // namespace tovo
