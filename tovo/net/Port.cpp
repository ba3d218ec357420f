/*
 * Reads a port by handing the text to accountInteger, passing on that parser's failure status, and
 * then checking the range: 0 and 65536 fail.
 */
#include "tovo/net/Port.h"

#include "tovo/core/AccountText.h"

namespace tovo {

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
