#include "tovo/delivery/NotificationAddressFile.h"

#include "platform/CodePage.h"

#include <QRegularExpression>
#include <QStringConverter>

namespace tovo {

namespace {

// Longer than any list of a few addresses; a longer first line is not an address list.
constexpr qsizetype kMaxAddressLength = 1000;

bool hasControlCharacter(const QString& text)
{
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return true;
    return false;
}

// The first line of the file. Nothing when the file has no line.
std::optional<QString> firstLine(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QString text;
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decode(*bom, QStringDecoder::Flag::Stateless);
        text = decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = QString::fromStdString(platform::CodePage::ansi().toUtf8(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    }
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

// RFC 5321's pieces of a mailbox, ASCII only.
constexpr qsizetype kMaxLocalPartLength = 64;
constexpr qsizetype kMaxLabelLength = 63;
constexpr qsizetype kMaxDomainLength = 255;

bool isAlphaDigit(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
}

bool isAtext(QChar ch)
{
    return isAlphaDigit(ch) || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(ch);
}

// Dot-string: atoms of atext joined by single dots.
bool isDotString(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QStringView atom : text.split(u'.')) {
        if (atom.isEmpty())
            return false;
        for (const QChar ch : atom)
            if (!isAtext(ch))
                return false;
    }
    return true;
}

// Quoted-string: printable ASCII and blanks between double quotes, a backslash quoting the
// character after it.
bool isQuotedString(QStringView text)
{
    if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return false;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == u'\\') {
            ++i;
            if (i + 1 >= text.size() || text[i].unicode() < 32 || text[i].unicode() > 126)
                return false;
        } else if (ch < 32 || ch > 126 || ch == u'"') {
            return false;
        }
    }
    return true;
}

// Domain: labels of letters, digits and inner hyphens, joined by dots.
bool isDomainName(QStringView text)
{
    if (text.isEmpty() || text.size() > kMaxDomainLength)
        return false;
    for (const QStringView label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > kMaxLabelLength || !isAlphaDigit(label.front()) ||
            !isAlphaDigit(label.back()))
            return false;
        for (const QChar ch : label)
            if (!isAlphaDigit(ch) && ch != u'-')
                return false;
    }
    return true;
}

bool isIpv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar ch : part)
            if (ch < u'0' || ch > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isHexDigit(QChar ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// Groups of one to four hex digits between colons, counted into `count`.
bool hexGroups(QStringView text, int& count)
{
    if (text.isEmpty())
        return true;
    for (const QStringView group : text.split(u':')) {
        if (group.isEmpty() || group.size() > 4)
            return false;
        for (const QChar ch : group)
            if (!isHexDigit(ch))
                return false;
        ++count;
    }
    return true;
}

// IPv6-addr of RFC 5321: eight groups, or fewer around one "::" that stands for at least
// two; an IPv4 address may take the place of the last two.
bool isIpv6(QStringView text)
{
    int groups = 8;
    QStringView hex = text;
    const qsizetype lastColon = text.lastIndexOf(u':');
    if (lastColon >= 0 && text.mid(lastColon + 1).contains(u'.')) {
        if (!isIpv4(text.mid(lastColon + 1)))
            return false;
        groups = 6;
        hex = text.left(lastColon + 1);
        if (!hex.endsWith(u"::"))
            hex.chop(1);
    }
    const qsizetype gap = hex.indexOf(u"::");
    int count = 0;
    if (gap < 0)
        return hexGroups(hex, count) && count == groups;
    if (hex.indexOf(u"::", gap + 1) >= 0)
        return false;
    return hexGroups(hex.left(gap), count) && hexGroups(hex.mid(gap + 2), count) &&
           count <= groups - 2;
}

// Address-literal: "[" IPv4 "]", "[IPv6:" IPv6 "]", or "[" tag ":" printable text "]".
bool isAddressLiteral(QStringView text)
{
    if (text.size() < 3 || !text.startsWith(u'[') || !text.endsWith(u']'))
        return false;
    const QStringView inner = text.mid(1, text.size() - 2);
    if (isIpv4(inner))
        return true;
    if (inner.startsWith(u"IPv6:", Qt::CaseInsensitive))
        return isIpv6(inner.mid(5));
    const qsizetype colon = inner.indexOf(u':');
    if (colon <= 0 || colon + 1 >= inner.size() || !isDomainName(inner.left(colon)))
        return false;
    for (const QChar ch : inner.mid(colon + 1))
        if (ch.unicode() < 33 || ch.unicode() > 126 || ch == u'[' || ch == u']' || ch == u'\\')
            return false;
    return true;
}

} // namespace

bool isSmtpMailbox(const QString& address)
{
    if (address.isEmpty() || address.size() > kMaxMailboxLength)
        return false;
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0)
        return false;
    const QStringView local = QStringView(address).left(at);
    const QStringView domain = QStringView(address).mid(at + 1);
    return local.size() <= kMaxLocalPartLength && (isDotString(local) || isQuotedString(local)) &&
           (isDomainName(domain) || isAddressLiteral(domain));
}

std::optional<QStringList> notificationRecipients(const QString& text)
{
    if (text.size() > kMaxAddressLength)
        return std::nullopt;
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted && ch == u'\\' && i + 1 < text.size()) {
            current += ch;
            current += text[++i];
            continue;
        }
        if (ch == u'"')
            quoted = !quoted;
        if (ch == u',' && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    parts << current;
    QStringList addresses;
    for (const QString& part : parts) {
        // Blanks around an address are the list's, not the address's.
        qsizetype begin = 0;
        qsizetype end = part.size();
        while (begin < end && (part[begin] == u' ' || part[begin] == u'\t'))
            ++begin;
        while (end > begin && (part[end - 1] == u' ' || part[end - 1] == u'\t'))
            --end;
        if (begin == end)
            continue;
        const QString address = part.mid(begin, end - begin);
        if (!isSmtpMailbox(address))
            return std::nullopt;
        addresses << address;
    }
    if (addresses.size() > kMaxNotificationRecipients)
        return std::nullopt;
    return addresses;
}

std::optional<QString> notificationAddressOf(const QByteArray& bytes)
{
    // Only what can be an address list becomes the notification's recipient.
    const std::optional<QString> line = firstLine(bytes);
    if (line && line->size() <= kMaxAddressLength && !hasControlCharacter(*line))
        return line;
    return std::nullopt;
}

} // namespace tovo
