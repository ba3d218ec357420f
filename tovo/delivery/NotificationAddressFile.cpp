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

} // namespace

std::optional<QString> notificationAddressOf(const QByteArray& bytes)
{
    // Only what can be an address list becomes the notification's recipient.
    const std::optional<QString> line = firstLine(bytes);
    if (line && line->size() <= kMaxAddressLength && !hasControlCharacter(*line))
        return line;
    return std::nullopt;
}

} // namespace tovo
