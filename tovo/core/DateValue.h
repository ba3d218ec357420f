#pragma once
// Dates as the transfer program stores them (TDateTime: days since 30.12.1899) and as it
// writes and reads them in text with the program-wide date format.

#include <QDate>
#include <QString>

#include <optional>

namespace tovo {

// Days since 30.12.1899; whole numbers for plain dates; 0 means no date.
using TDateTime = double;

// The calendar date of a TDateTime (its whole days; a time of day is dropped).
QDate toQDate(TDateTime value);

// The TDateTime of a calendar date; 30.12.1899 gives 0. An invalid date gives 0.
TDateTime fromQDate(QDate date);

// The earliest end date of a run, 01.01.1900: an earlier one (0 is an emptied field) would
// filter out every document and still be sent as a success.
inline constexpr TDateTime kEarliestEndDate = 2;

// True for an end date a run can use.
inline bool isUsableEndDate(TDateTime date)
{
    return date >= kEarliestEndDate;
}

// The date in the program-wide short date format ("dd.mm.yyyy": 05.03.2024). The date 0
// is written as 30.12.1899.
QString formatProgramDate(TDateTime value);

// Reads a text the way the program-wide date conversion does: blanks allowed around the
// numbers, day.month.year in the order of the short date format, day.month alone meaning
// `currentYear`, a year of one or two digits placed in the 100 years that begin 50
// years before `currentYear`, numbers of at most four digits, one trailing separator allowed.
// Nothing when the text is no date of the calendar (years 1 to 9999).
std::optional<TDateTime> parseProgramDate(const QString& text, int currentYear);
std::optional<TDateTime> parseProgramDate(const QString& text);

} // namespace tovo
