#pragma once
// Header lines of an e-mail: text that is not plain ASCII goes as RFC 2047 encoded words
// (UTF-8, base64), long lines are folded, and nothing a value holds can start a header or
// a command of its own. libcurl sends header lines as it gets them, so this is ours to do.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tovo {

// True when the text holds a carriage return, a line feed or a NUL: such a value would end
// its header line (or SMTP command) and smuggle in one of its own, so it is refused.
bool hasLineBreak(const QString& text);

// "Name: value" without the final line break. Printable ASCII that fits on one line of 78
// characters stays as it is; anything else becomes encoded words of at most 75 characters,
// one per line, the lines folded with CRLF and a blank. The value must pass hasLineBreak.
QByteArray unstructuredHeader(const char* name, const QString& value);

// "Name: display <address>", or "Name: address" when the display name is empty. An ASCII
// display name is a quoted string; any other becomes encoded words as above.
QByteArray mailboxHeader(const char* name, const QString& displayName, const QString& address);

// The addresses of a recipient text: split at commas, blanks around each removed, empty
// entries dropped.
QStringList splitRecipients(const QString& recipientText);

} // namespace tovo
