/*
 * Cuts one field out of a separated text and reads decimal numbers strictly; parsePort is
 * accountInteger plus a range check, so both refuse the same malformed text.
 */
#include "tovo/core/AccountText.h"

namespace tovo {

QString accountField(const QString& text, QChar separator, int position)
{
    // With "a;b;;d" and position 3 the loop leaves start at 4, where the next separator also
    // stands, so the field is empty.
    qsizetype start = 0;
    for (int field = 1; field < position; ++field) {
        const qsizetype end = text.indexOf(separator, start);
        if (end < 0)
            return QString();
        start = end + 1;
    }
    const qsizetype end = text.indexOf(separator, start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

platform::Result<qint32> accountInteger(const QString& text, const QString& what)
{
    const QString trimmed = text.trimmed();
    bool ok = !trimmed.isEmpty();
    for (qsizetype k = 0; ok && k < trimmed.size(); ++k) {
        const QChar ch = trimmed.at(k);
        ok = (ch >= u'0' && ch <= u'9') ||
             (k == 0 && trimmed.size() > 1 && (ch == u'+' || ch == u'-'));
    }
    // toInt clears ok when the number does not fit 32 bits, so 2147483648 fails like a text
    // without digits.
    const qint32 value = ok ? trimmed.toInt(&ok, 10) : 0;
    if (!ok)
        return platform::Status::error(
            (what + QStringLiteral(" ni veljavno celo število.")).toStdString());
    return value;
}

platform::Result<int> parsePort(const QString& text, const QString& what)
{
    const platform::Result<qint32> number = accountInteger(text, what);
    if (!number)
        return number.status();
    if (*number < kLowestPort || *number > kHighestPort)
        return platform::Status::error((what + QStringLiteral(" ni veljavna.")).toStdString());
    return static_cast<int>(*number);
}

} // namespace tovo
