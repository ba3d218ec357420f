#include "tovo/delivery/MailHeaders.h"

namespace tovo {

namespace {

// A header line should not exceed 78 characters; an encoded word may not exceed 75.
constexpr qsizetype kLineLimit = 78;
constexpr qsizetype kWordLimit = 75;

const QByteArray kWordStart = "=?UTF-8?B?";
const QByteArray kWordEnd = "?=";
const QByteArray kFold = "\r\n ";

qsizetype encodedWordLength(qsizetype bytes)
{
    return kWordStart.size() + 4 * ((bytes + 2) / 3) + kWordEnd.size();
}

// Printable ASCII that no decoder takes for an encoded word.
bool isPlainAscii(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return false;
    }
    return !text.contains(QStringLiteral("=?"));
}

// `text` as encoded words; the first may take `firstRoom` characters, each further one
// starts a folded line. Words end between characters, never inside one's UTF-8 bytes,
// since each word must decode on its own.
QByteArray encodedWords(const QString& text, qsizetype firstRoom)
{
    QByteArray out;
    QByteArray chunk;
    qsizetype room = qMin(firstRoom, kWordLimit);
    const auto flush = [&] {
        out += kWordStart + chunk.toBase64() + kWordEnd;
        chunk.clear();
    };
    for (const char32_t codePoint : text.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (!chunk.isEmpty() && encodedWordLength(chunk.size() + bytes.size()) > room) {
            flush();
            out += kFold;
            room = kWordLimit;
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || out.isEmpty())
        flush();
    return out;
}

QByteArray quotedString(const QString& text)
{
    QByteArray out = "\"";
    for (const QChar ch : text) {
        if (ch == u'"' || ch == u'\\')
            out += '\\';
        out += static_cast<char>(ch.unicode());
    }
    return out + '"';
}

} // namespace

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

QByteArray unstructuredHeader(const char* name, const QString& value)
{
    const QByteArray prefix = QByteArray(name) + ": ";
    if (isPlainAscii(value) && prefix.size() + value.size() <= kLineLimit)
        return prefix + value.toLatin1();
    // The first line holds the header's name as well.
    return prefix + encodedWords(value, kLineLimit - 2 - prefix.size());
}

QByteArray mailboxHeader(const char* name, const QString& displayName, const QString& address)
{
    const QByteArray prefix = QByteArray(name) + ": ";
    const QByteArray mailbox = address.toUtf8();
    if (displayName.isEmpty())
        return prefix + mailbox;
    if (isPlainAscii(displayName) &&
        prefix.size() + displayName.size() + mailbox.size() + 5 <= kLineLimit)
        return prefix + quotedString(displayName) + " <" + mailbox + '>';
    return prefix + encodedWords(displayName, kLineLimit - 2 - prefix.size()) + kFold + '<' +
           mailbox + '>';
}

QStringList splitRecipients(const QString& recipientText)
{
    QStringList addresses;
    for (const QString& part : recipientText.split(u',')) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

} // namespace tovo
