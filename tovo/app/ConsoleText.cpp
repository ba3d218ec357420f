/*
 * Prepares messages for a terminal: line breaks are reduced to "\n", then the text goes out as
 * UTF-8 bytes in a single call.
 */
#include "tovo/app/ConsoleText.h"

#include "platform/Console.h"

#include <QByteArray>

namespace tovo {

QString displayedText(const QString& text)
{
    QString shown = text;
    // The pair goes first: with the lone "\r" replaced before it, "a\r\nb" would become "a\n\nb".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void writeConsole(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    platform::writeText(stream,
                        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void writeConsoleLine(std::FILE* stream, const QString& text)
{
    writeConsole(stream, displayedText(text) + QLatin1Char('\n'));
}

} // namespace tovo
