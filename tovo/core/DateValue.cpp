/*
 * Turns dates into text and back in the program-wide format, with one fixed day standing in for
 * the null date. Writing walks the format pattern run by run; reading takes only the order of the
 * parts and the separator from it. The small scanners share one position in the text, each going
 * on where the last stopped, and a date comes out only when the whole text is used up and the
 * calendar has that day.
 */
#include "tovo/core/DateValue.h"

#include "tovo/core/ProgramFormats.h"

namespace tovo {

namespace {

// Two-digit years fall into the 100 years that begin this many years before today.
constexpr int kTwoDigitYearCenturyWindow = 50;

enum class DateOrder
{
    DayMonthYear,
    MonthDayYear,
    YearMonthDay
};

// The order of the parts follows the first of d, m, y in the short date format.
DateOrder dateOrder(const QString& shortDateFormat)
{
    // Other characters are passed over, so "dd.mm.yyyy" is settled by its first letter; a format
    // without any of the three counts as day first.
    for (QChar ch : shortDateFormat) {
        switch (ch.toLower().unicode()) {
        case 'd':
            return DateOrder::DayMonthYear;
        case 'm':
            return DateOrder::MonthDayYear;
        case 'y':
            return DateOrder::YearMonthDay;
        default:
            break;
        }
    }
    return DateOrder::DayMonthYear;
}

void skipBlanks(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && text[pos] == QLatin1Char(' ')) {
        ++pos;
    }
}

// Blanks are skipped even when the character is not there, so a false result can still have moved
// the position.
bool scanChar(const QString& text, qsizetype& pos, QChar ch)
{
    skipBlanks(text, pos);
    if (pos < text.size() && text[pos] == ch) {
        ++pos;
        return true;
    }
    return false;
}

// At most four digits are taken; a fifth digit is left to fail as a missing separator.
bool scanNumber(const QString& text, qsizetype& pos, int& number, int& digits)
{
    skipBlanks(text, pos);
    number = 0;
    digits = 0;
    while (pos < text.size() && digits < 4 && text[pos] >= QLatin1Char('0') &&
           text[pos] <= QLatin1Char('9')) {
        number = number * 10 + (text[pos].unicode() - '0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

} // namespace

QDate dayZero()
{
    return QDate(1899, 12, 30);
}

QDate withoutDayZero(QDate date)
{
    return date == dayZero() ? QDate() : date;
}

QDate orDayZero(QDate date)
{
    return date.isNull() ? dayZero() : date;
}

QDate earliestEndDate()
{
    return QDate(1900, 1, 1);
}

QString formatProgramDate(QDate value)
{
    const ProgramFormats& formats = programFormats();
    const QDate date = orDayZero(value);
    const QString& pattern = formats.shortDateFormat;
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar ch = pattern[i].toLower();
        qsizetype run = 1;
        // Upper and lower case count as the same letter, so "Dd" is one run of two.
        while (i + run < pattern.size() && pattern[i + run].toLower() == ch) {
            ++run;
        }
        // A single letter writes the bare number, a longer run pads to two digits: the 5th is "5"
        // for "d" and "05" for "dd".
        if (ch == QLatin1Char('d')) {
            out += run >= 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
                            : QString::number(date.day());
        } else if (ch == QLatin1Char('m')) {
            out += run >= 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
                            : QString::number(date.month());
        } else if (ch == QLatin1Char('y')) {
            // Up to two letters give the last two digits (2024 as "24"), three or more give four.
            out += run <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        } else if (ch == QLatin1Char('/')) {
            // A slash in the pattern stands for the configured separator, not for itself.
            out += QString(run, formats.dateSeparator);
        } else {
            out += QString(run, pattern[i]);
        }
        i += run;
    }
    return out;
}

std::optional<QDate> parseProgramDate(const QString& text, int currentYear)
{
    const ProgramFormats& formats = programFormats();
    const QChar sep = formats.dateSeparator;
    const DateOrder order = dateOrder(formats.shortDateFormat);

    qsizetype pos = 0;
    int n1 = 0, n2 = 0, n3 = 0;
    int l1 = 0, l2 = 0, l3 = 0;
    if (!scanNumber(text, pos, n1, l1) || !scanChar(text, pos, sep) ||
        !scanNumber(text, pos, n2, l2)) {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0;
    // A second separator commits the text to three numbers; without it the year is the current
    // one.
    if (scanChar(text, pos, sep)) {
        if (!scanNumber(text, pos, n3, l3)) {
            return std::nullopt;
        }
        int yearDigits = l3;
        switch (order) {
        case DateOrder::DayMonthYear:
            day = n1, month = n2, year = n3;
            break;
        case DateOrder::MonthDayYear:
            month = n1, day = n2, year = n3;
            break;
        case DateOrder::YearMonthDay:
            // The year is the first number here, so its digit count must come from there too.
            year = n1, month = n2, day = n3, yearDigits = l1;
            break;
        }
        if (yearDigits <= 2) {
            // With 2024 the window starts at 1974 and its century is 1900: "74" becomes 1974,
            // while "73" gives 1973, which lies before the window and moves to 2073. A year
            // written "0073" has four digits and stays 73.
            const int centuryBase = currentYear - kTwoDigitYearCenturyWindow;
            year += centuryBase / 100 * 100;
            if (year < centuryBase) {
                year += 100;
            }
        }
    } else {
        year = currentYear;
        if (order == DateOrder::DayMonthYear) {
            day = n1, month = n2;
        } else {
            // With the year left out, both remaining orders put the month first.
            month = n1, day = n2;
        }
    }
    // The result is ignored because this separator is optional; anything left after it, such as
    // the fifth digit of a year, refuses the text.
    scanChar(text, pos, sep);
    skipBlanks(text, pos);
    if (pos != text.size()) {
        return std::nullopt;
    }
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) {
        return std::nullopt;
    }
    return QDate(year, month, day);
}

std::optional<QDate> parseProgramDate(const QString& text)
{
    return parseProgramDate(text, QDate::currentDate().year());
}

} // namespace tovo
