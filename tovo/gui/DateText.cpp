/*
 * Turns a typed text into a date and a date into text, without keeping any state. The reader works
 * in stages: it scans the characters and notes where the separators stand, checks the shape, cuts
 * the text into three numbers in the layout's order, and then settles the century and asks the
 * calendar. A text that fails a stage leaves at once with the default reading, NoDate. The
 * formatter and the blank template write shapes that the reader takes back under the same layout
 * and separator.
 */
#include "tovo/gui/DateText.h"

#include "tovo/core/DateValue.h"

#include <QDate>

#include <optional>

namespace tovo {

namespace {

// Two digits, two digits, four digits and two separators: 2 + 2 + 4 + 2 = 10.
constexpr int kMaxTextLength = 10;
// A number part of more than four digits is refused rather than wrapped around.
constexpr int kMaxPartDigits = 4;

bool isDigit(QChar ch)
{
    // QChar::isDigit would also accept the decimal digits of other scripts, and readPart's
    // subtraction of '0' would turn those into wrong numbers.
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// Characters [from, from + count) of `text` as a number; nothing when the part is empty,
// reaches past the end or is longer than four digits.
std::optional<int> readPart(const QString& text, qsizetype from, qsizetype count)
{
    if (count <= 0 || from < 0 || from + count > text.size() || count > kMaxPartDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

} // namespace

DateTextReading readDateText(const QString& t, const DateTextRules& rules)
{
    using Kind = DateTextReading::Kind;
    const QChar sep = rules.separator;
    const qsizetype len = t.size();

    if (len == 0) {
        return {Kind::Blank, QDate()};
    }
    if (len > kMaxTextLength) {
        return {};
    }
    // Positions below count from 1, as the layout rules are written.
    qsizetype s1 = 0, s2 = 0;
    // Leaves s1 and s2 at the first and second separator, 0 meaning none, which works because
    // positions start at 1. "12.3.2024" gives s1 = 3 and s2 = 5.
    for (qsizetype i = 1; i <= len; ++i) {
        const QChar ch = t[i - 1];
        if (ch == sep) {
            if (i == 1) {
                return {};
            }
            if (s1 == 0) {
                s1 = i;
            } else if (s2 == 0) {
                if (i == s1 + 1) {
                    return {};
                }
                s2 = i;
            } else {
                return {};
            }
        } else if (!isDigit(ch)) {
            return {};
        }
    }
    const bool withSeparators = s1 != 0;
    if (!withSeparators) {
        if (len != 6 && len != 8) {
            return {};
        }
    } else if (s2 == 0 || s2 - s1 > 3 || s2 == len) {
        // Refused here: a single separator, a middle part of more than two digits, or nothing
        // after the second separator.
        return {};
    }

    // A year typed with four digits is taken as it stands, so "0024" is the year 24; a shorter one
    // goes through the epoch window below.
    bool longYear = false;
    if (!withSeparators) {
        longYear = len == 8;
    } else if (rules.layout == DateLayout::YearFirst) {
        longYear = s1 == 5;
    } else {
        longYear = len - s2 == 4;
    }

    // Parts as (first character, count), with positions counted from 0.
    std::optional<int> day, month, year;
    if (withSeparators) {
        // A separator's position counted from 1 is also the index, counted from 0, of the
        // character after it. In "12.3.2024" the parts are therefore (0, 2), (3, 1) and (5, 4).
        const qsizetype firstLen = s1 - 1;
        const qsizetype middleLen = s2 - s1 - 1;
        const qsizetype lastLen = len - s2;
        const auto first = readPart(t, 0, firstLen);
        const auto middle = readPart(t, s1, middleLen);
        const auto last = readPart(t, s2, lastLen);
        if (rules.layout == DateLayout::YearFirst) {
            if (firstLen == 3) {
                return {};
            }
            year = first, month = middle, day = last;
        } else {
            // Three digits are neither a short nor a full year. Let through, "124" under epoch
            // 1950 would gain 1900 and pass as 2024.
            if (lastLen == 3) {
                return {};
            }
            if (rules.layout == DateLayout::DayFirst) {
                day = first, month = middle;
            } else {
                month = first, day = middle;
            }
            year = last;
        }
    } else if (rules.layout == DateLayout::YearFirst) {
        const qsizetype yearLen = len == 8 ? 4 : 2;
        year = readPart(t, 0, yearLen);
        month = readPart(t, yearLen, 2);
        day = readPart(t, yearLen + 2, 2);
    } else {
        const auto first = readPart(t, 0, 2);
        const auto second = readPart(t, 2, 2);
        year = readPart(t, 4, len - 4);
        if (rules.layout == DateLayout::DayFirst) {
            day = first, month = second;
        } else {
            month = first, day = second;
        }
    }
    if (!day || !month || !year) {
        return {};
    }
    int y = *year;
    // Tested before the century is added: with epoch 1950 the year of "00.00.00" would become
    // 2000, and the zero month would make the text NoDate instead of Blank.
    if (*day == 0 && *month == 0 && y == 0) {
        return {Kind::Blank, QDate()};
    }
    if (!longYear) {
        // With epoch 1950 the base is 1900: 49 lies below 50 and becomes 2049, while 50 becomes
        // 1950.
        const int base = rules.epoch / 100 * 100;
        y += rules.epoch % 100 > y ? base + 100 : base;
    }
    // Oversized days and months, such as 123 in "123.4.24", also end here, since the shape check
    // limits just the middle part.
    if (y < 1 || y > 9999 || !QDate::isValid(y, *month, *day)) {
        return {};
    }
    return {Kind::Date, withoutDayZero(QDate(y, *month, *day))};
}

QString formatDateText(QDate date, DateLayout layout, QChar separator)
{
    const QDate d = orDayZero(date);
    const QString sep(separator);
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString year = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    switch (layout) {
    case DateLayout::DayFirst:
        return two(d.day()) + sep + two(d.month()) + sep + year;
    case DateLayout::MonthFirst:
        return two(d.month()) + sep + two(d.day()) + sep + year;
    case DateLayout::YearFirst:
        // Leaves the switch for the year-first return below it.
        break;
    }
    return year + sep + two(d.month()) + sep + two(d.day());
}

QString blankDateText(DateLayout layout, QChar separator)
{
    const QString sep(separator);
    return layout == DateLayout::YearFirst ? QStringLiteral("0000") + sep + "00" + sep + "00"
                                           : QStringLiteral("00") + sep + "00" + sep + "0000";
}

DateLayout layoutOfFormat(const QString& format)
{
    QChar first = format.isEmpty() ? QLatin1Char('Y') : format[0];
    if (first >= QLatin1Char('a') && first <= QLatin1Char('z')) {
        first = first.toUpper();
    }
    if (first == QLatin1Char('D'))
        return DateLayout::DayFirst;
    if (first == QLatin1Char('M'))
        return DateLayout::MonthFirst;
    return DateLayout::YearFirst;
}

int defaultEpoch(int currentYear)
{
    // For 2015, tens is 201 and odd, so the 5 rounds up to 202 and gives 1940. For 2025, tens is
    // 202 and even, stays, and gives 1940 again.
    int tens = currentYear / 10;
    const int rest = currentYear % 10;
    if (rest > 5 || (rest == 5 && tens % 2 != 0)) {
        ++tens;
    }
    return 10 * tens - 80;
}

} // namespace tovo
