#pragma once
// The program-wide date and number formats, fixed at the program entry and not refreshed
// from the system while the program runs. Every conversion between dates or numbers and
// text in the transfer program goes through them.

#include <QChar>
#include <QString>

namespace tovo {

struct ProgramFormats
{
    QChar dateSeparator = QLatin1Char('.');
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("dd.mm.yyyy");
    QChar thousandSeparator = QLatin1Char('.');
    QChar decimalSeparator = QLatin1Char(',');
};

// The process-wide formats (tests may change them and must restore them).
ProgramFormats& programFormats();

} // namespace tovo
