/*
 * Turns the stored values of a transfer record into the Slovenian wording shown to the clerk.
 * Times and dates share fixed formats, and the start and last-transfer lines build on
 * historyTimeText(). Route, outcome and notification codes are compared exactly, and a code
 * without a branch gets the function's closing text. A newly added code therefore needs its own
 * branch here, or it is shown under that fallback.
 */
#include "tovo/history/HistoryTexts.h"

#include <QLocale>

namespace tovo {

namespace {

// A calendar date has no time zone, so nothing is converted; an invalid date gives an empty
// string.
QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString historyTimeText(const QDateTime& time)
{
    // Converts first, so a time held in UTC is shown by the computer's clock. Without an AM/PM
    // mark "hh" counts 24 hours.
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString historyStartText(const TransferRecord& record)
{
    const QString time = historyTimeText(record.started);
    return record.unattended ? time + QStringLiteral(" (samodejno)") : time;
}

QString historyPeriodText(const TransferRecord& record)
{
    // Only a dated copy uses startDate; every other mode is described by its end date alone, or as
    // plain "vse" when that date is invalid.
    if (record.copyMode == QLatin1String(record::kCopyDates))
        return dateText(record.startDate) + QChar(0x2013) + dateText(record.endDate);
    if (record.endDate.isValid())
        return QStringLiteral("vse do ") + dateText(record.endDate);
    return QStringLiteral("vse");
}

QString historyRouteText(const QString& route)
{
    if (route == QLatin1String(record::kRouteFtp))
        return QStringLiteral("FTP");
    if (route == QLatin1String(record::kRouteSftp))
        return QStringLiteral("SFTP");
    if (route == QLatin1String(record::kRouteMailClient))
        return QStringLiteral("poštni program");
    if (route == QLatin1String(record::kRouteMailHelper))
        return QStringLiteral("VrnMail");
    // Reached by an empty route as well as by an unknown one.
    return QStringLiteral("brez");
}

QString historyOutcomeText(const QString& outcome)
{
    if (outcome == QLatin1String(record::kOutcomeDelivered))
        return QStringLiteral("preneseno");
    if (outcome == QLatin1String(record::kOutcomeNotificationFailed))
        return QStringLiteral("preneseno, brez obvestila");
    if (outcome == QLatin1String(record::kOutcomeNotDelivered))
        return QStringLiteral("ni preneseno");
    if (outcome == QLatin1String(record::kOutcomeMailNotHandedOver))
        return QStringLiteral("e-pošta ni bila poslana");
    if (outcome == QLatin1String(record::kOutcomeDamaged))
        return QStringLiteral("arhiv z napako");
    if (outcome == QLatin1String(record::kOutcomeDeliveredIncomplete))
        return QStringLiteral("preneseno, arhivu manjkajo datoteke");
    if (outcome == QLatin1String(record::kOutcomeCancelled))
        return QStringLiteral("prekinjeno");
    // An unrecognised outcome is shown as an error, so it can't pass for a delivery.
    return QStringLiteral("napaka");
}

QString historyNotificationText(const QString& notification)
{
    if (notification == QLatin1String(record::kNotificationSent))
        return QStringLiteral("poslano");
    if (notification == QLatin1String(record::kNotificationRefused))
        return QStringLiteral("ni bilo poslano");
    // Anything other than sent or refused, an empty value included, reads as not requested.
    return QStringLiteral("ni zahtevano");
}

QString lastTransferText(const std::optional<TransferRecord>& last)
{
    if (!last)
        return QStringLiteral("Uspešnega prenosa še ni bilo.");
    // Prefers the time the run ended and falls back to its start when the record holds no valid
    // end. It uses the bare time, so an unattended run isn't marked here.
    return QStringLiteral("Zadnji uspešen prenos: ") +
           historyTimeText(last->ended.isValid() ? last->ended : last->started);
}

} // namespace tovo
