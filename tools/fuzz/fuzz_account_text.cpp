// Any text as an account of the maker's web service (the first byte its separator): each
// field is what lies between two separators; a number is read only when it is one, and a
// refused number's message names the field, never the value.
#include "tovo/core/AccountText.h"

#include <QStringList>

#include <cstdlib>

namespace {

const QString kWhat = QStringLiteral("Vrata");

// The decimal integer `text` writes (blanks around it and a sign allowed), or nothing.
std::optional<qint32> decimalOf(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype k = t.startsWith(u'+') || t.startsWith(u'-') ? 1 : 0;
    if (k == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; k < t.size(); ++k) {
        if (t[k] < u'0' || t[k] > u'9')
            return std::nullopt;
        value = value * 10 + (t[k].unicode() - u'0');
        if (value > qint64(1) << 32)
            return std::nullopt;
    }
    if (t.startsWith(u'-'))
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QChar separator = QLatin1Char(static_cast<char>(data[0]));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1,
                                           static_cast<qsizetype>(size - 1));
    const QStringList fields = text.split(separator);
    for (int position = 1; position <= fields.size() + 1; ++position) {
        const QString field = tovo::accountField(text, separator, position);
        if (field != (position <= fields.size() ? fields[position - 1] : QString()))
            std::abort();

        const std::optional<qint32> expected = decimalOf(field);
        const platform::Result<qint32> number = tovo::accountInteger(field, kWhat);
        if (number.ok() != expected.has_value() || (number && *number != *expected))
            std::abort();
        if (!number && number.status().message() != "Vrata ni veljavno celo število.")
            std::abort();
        const platform::Result<int> port = tovo::parsePort(field, kWhat);
        const bool inRange = expected && *expected >= 1 && *expected <= 65535;
        if (port.ok() != inRange || (port && *port != *expected))
            std::abort();
        if (!port && port.status().message() !=
                         (expected ? "Vrata ni veljavna." : "Vrata ni veljavno celo število."))
            std::abort();
    }
    return 0;
}
