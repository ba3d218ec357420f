/*
 * Judges from history data already read whether a data set has gone too long without a delivery
 * and whether an unattended run has failed since the last one. Nothing here opens a file or asks
 * the clock: the caller passes the records and `now`. Wording comes from HistoryTexts.
 */
#include "tovo/history/HistoryWatch.h"

#include "tovo/history/HistoryTexts.h"

namespace tovo {

namespace {

// "1 dan", "2 dni": after "od" the day count takes the genitive.
QString daysText(int days)
{
    return QString::number(days) + (days == 1 ? QStringLiteral(" dneva") : QStringLiteral(" dni"));
}

} // namespace

OverdueCheck checkOverdue(const std::optional<TransferRecord>& lastDelivery, int days,
                          const QDateTime& now)
{
    OverdueCheck check;
    if (days <= 0) {
        check.text = QStringLiteral("Opozorilo o prenosu, ki ga ni bilo, je izklopljeno.");
        return check;
    }
    if (!lastDelivery) {
        check.overdue = true;
        check.text = QStringLiteral("Opozorilo: uspešnega prenosa še ni bilo.");
        return check;
    }
    const QDateTime when =
        lastDelivery->ended.isValid() ? lastDelivery->ended : lastDelivery->started;
    // The limit itself is not yet overdue: with 3 days and a delivery on 1 May at 10:00, the
    // warning starts just after 10:00 on 4 May.
    check.overdue = when.addDays(days) < now;
    check.text = check.overdue ? QStringLiteral("Opozorilo: zadnji uspešen prenos (%1) je "
                                                "starejši od %2.")
                                     .arg(historyTimeText(when), daysText(days))
                               : lastTransferText(lastDelivery);
    return check;
}

std::optional<TransferRecord> failedUnattendedRun(const std::vector<HistoryLine>& lines)
{
    // Walks from the newest line back and stops at the first delivery. A failed run that somebody
    // watched is passed over, so an older unattended failure behind it is still found.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::optional<TransferRecord> record = it->record();
        if (!record)
            continue;
        if (record->succeeded())
            return std::nullopt;
        if (record->unattended)
            return record;
    }
    return std::nullopt;
}

QString failedUnattendedText(const TransferRecord& run)
{
    QString text = QStringLiteral("Samodejni prenos %1 ni uspel (%2).")
                       .arg(historyTimeText(run.started), historyOutcomeText(run.outcome));
    const QString why = run.failure.trimmed();
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}

} // namespace tovo
