#pragma once
// Dates as the date field shows and reads them, without a widget: the layout of the day,
// month and year, the blank template, and the reading of a typed text (digits and one
// separator, a two-digit year placed by the epoch).

#include <QChar>
#include <QDate>
#include <QString>

namespace tovo {

enum class DateLayout
{
    DayFirst,   // dd.mm.yyyy
    MonthFirst, // mm.dd.yyyy
    YearFirst,  // yyyy.mm.dd
};

// How a text is read.
struct DateTextRules
{
    DateLayout layout = DateLayout::DayFirst;
    QChar separator = QLatin1Char('.');
    int epoch = 1950; // first year of the window of two-digit years
};

// What a text holds.
struct DateTextReading
{
    enum class Kind
    {
        NoDate, // not a date of the calendar, or not in the layout
        Blank,  // empty, or zeros in every part
        Date,
    };
    Kind kind = Kind::NoDate;
    QDate date; // for Date; the null date for 30.12.1899, "no date"
};

// Reads `text`: with separators (1 to 2 digits of day and month, 1, 2 or 4 of the year, in
// the layout's order) or without (6 or 8 digits); at most 10 characters; a two-digit year
// is placed in the hundred years from the epoch on.
DateTextReading readDateText(const QString& text, const DateTextRules& rules);

// The date in the layout, with two-digit day and month and a four-digit year.
QString formatDateText(QDate date, DateLayout layout, QChar separator);

// The template of an empty date: "00.00.0000", or "0000.00.00" year first.
QString blankDateText(DateLayout layout, QChar separator);

// The layout a short date format begins with: "d" day first, "m" month first, anything
// else year first (either case).
DateLayout layoutOfFormat(const QString& format);

// 10 x (year / 10 rounded half to even) - 80: 1940 for 2015..2025, 1950 for 2026..2034.
int defaultEpoch(int currentYear);

} // namespace tovo
