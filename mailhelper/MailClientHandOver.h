#pragma once
// The hand-over of one mail request to the mail client, and the error file that tells of
// a message that was not sent.

#include "platform/MailClient.h"
#include "platform/Status.h"

#include <QString>
#include <QStringList>

namespace vrnmail {

// Every "#13" becomes one carriage return, from left to right; nothing else changes.
QString decodeLineBreaks(const QString& text);

// The name the mail client shows for an attachment: what follows the last "\" or ":" of
// the path (and "/" on POSIX systems), the whole path when it has none.
QString attachmentDisplayName(const QString& path);

// The message as the mail client receives it: the recipient when there is one, one
// attachment per path in order, each with its display name; empty paths included.
platform::MailMessage buildMailMessage(const QString& subject, const QString& text,
                                       const QString& recipient, const QStringList& attachments);

// Replaces the error file with the log lines, each followed by CR LF, in the 8-bit code
// page. Fails with "Datoteke "<path>" ni mogoče ustvariti. " and the system's reason when
// it cannot be written.
platform::Status saveErrorFile(const QStringList& lines, const QString& path);

// Hands the message to the mail client. Result: 0 when it was taken, else the client's
// non-zero result; then "E-mail ni bil poslan." is added to `log` and the whole log is
// saved to `errorFilePath`. A failed Result when that file cannot be written.
platform::Result<int> handOverToMailClient(const QString& subject, const QString& text,
                                           const QString& recipient, const QStringList& attachments,
                                           QStringList& log, const QString& errorFilePath,
                                           platform::NativeWindow parent = nullptr);

// The line that closes the log of a message that was not sent.
inline constexpr char kNotSentLine[] = "E-mail ni bil poslan.";

} // namespace vrnmail
