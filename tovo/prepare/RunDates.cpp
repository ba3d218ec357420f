/*
 * Converts day numbers to calendar days and back around one shared epoch, and forms the two date
 * texts; only the display text depends on the program-wide formats.
 */
#include "tovo/prepare/RunDates.h"

#include "tovo/prepare/ProgramFormats.h"

#include <cmath>

namespace tovo {

namespace {
const QDate kEpoch(1899, 12, 30);
}

QDate dateFromDays(TDateTime days)
{
    // Rounds down rather than towards zero, so the time of day never shifts the date: 1.75 gives
    // 31.12.1899 and -0.25 gives 29.12.1899.
    return kEpoch.addDays(static_cast<qint64>(std::floor(days)));
}

TDateTime daysFromDate(const QDate& date)
{
    return static_cast<TDateTime>(kEpoch.daysTo(date));
}

QString filterDateText(const QDate& date)
{
    return QStringLiteral("%1%2%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString displayDateText(const QDate& date)
{
    const QChar sep = programFormats().dateSeparator;
    return QStringLiteral("%1%2%3%4%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace tovo
