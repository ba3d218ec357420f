#pragma once
// Conversions between the date values of the settings (days since 30.12.1899) and the
// texts a run forms from them.

#include "tovo/prepare/TransferSettings.h"

#include <QDate>
#include <QString>

namespace tovo {

// The calendar day of a date value (its whole part); 0 is 30.12.1899.
QDate dateFromDays(TDateTime days);
TDateTime daysFromDate(const QDate& date);

// "yyyymmdd", as the date filters compare with DTOS().
QString filterDateText(const QDate& date);
// "dd.mm.yyyy" with the program-wide date separator.
QString displayDateText(const QDate& date);

} // namespace tovo
