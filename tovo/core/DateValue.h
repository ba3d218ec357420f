#pragma once
// Dates as the transfer program holds them (QDate; the null date is "no date") and as it
// writes and reads them in text with the program-wide date format.

#include <QDate>
#include <QString>

#include <optional>

namespace tovo {

// 30.12.1899, the first day of the day counts that dates are kept in by KARVEN; in TOVO.INI
// and the date field it stands for "no date".
QDate dayZero();

// `date`, or the null date ("no date") for dayZero().
QDate withoutDayZero(QDate date);

// `date`, or dayZero() for the null date: how "no date" is written.
QDate orDayZero(QDate date);

// The earliest end date of a run, 01.01.1900: an earlier one (or an emptied field) would
// filter out every document and still be sent as a success.
QDate earliestEndDate();

// True for an end date a run can use.
inline bool isUsableEndDate(QDate date)
{
    return date.isValid() && date >= earliestEndDate();
}

// The date in the program-wide short date format ("dd.mm.yyyy": 05.03.2024). The null date
// is written as 30.12.1899.
QString formatProgramDate(QDate date);

// Reads a text the way the program-wide date conversion does: blanks allowed around the
// numbers, day.month.year in the order of the short date format, day.month alone meaning
// `currentYear`, a year of one or two digits placed in the 100 years that begin 50
// years before `currentYear`, numbers of at most four digits, one trailing separator allowed.
// Nothing when the text is no date of the calendar (years 1 to 9999).
std::optional<QDate> parseProgramDate(const QString& text, int currentYear);
std::optional<QDate> parseProgramDate(const QString& text);

} // namespace tovo
