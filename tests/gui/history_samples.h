/*
 * Builds fixed transfer records in memory, so that forms can be shown with the same history each
 * time. A small table holds what differs between the runs, and a loop fills in the rest with
 * shared values. The second function wraps those records as history lines in the same order, so
 * both give the same runs.
 */
#pragma once
// A few runs of a data set as its history keeps them, for the forms that show the history.

#include "tovo/history/TransferHistory.h"

#include <vector>

namespace programtest {

// Three runs, newest first: an upload, a damaged archive, a mail hand-over.
inline std::vector<tovo::TransferRecord> sampleHistory()
{
    std::vector<tovo::TransferRecord> runs;
    // Only the day, route, outcome and failure text vary. The rows stand in descending day order,
    // and code that writes a history file oldest first walks the result from the back.
    const struct
    {
        int day;
        const char* route;
        const char* outcome;
        const char* failure;
    } kinds[] = {
        {20, tovo::record::kRouteFtp, tovo::record::kOutcomeDelivered, ""},
        {15, tovo::record::kRouteNone, tovo::record::kOutcomeDamaged,
         "Število datotek v kodiranih podatkih se ne ujema.\nPonovite prenos!"},
        {10, tovo::record::kRouteMailClient, tovo::record::kOutcomeNotificationFailed, ""},
    };
    for (const auto& kind : kinds) {
        tovo::TransferRecord r;
        r.runId = QStringLiteral("run-%1").arg(kind.day);
        r.started = QDateTime(QDate(2025, 3, kind.day), QTime(14, 5));
        // Each run lasts 95 seconds, from 14:05:00 to 14:06:35.
        r.ended = r.started.addSecs(95);
        r.computer = QStringLiteral("PISARNA-3");
        r.user = QStringLiteral("mojca");
        r.programVersion = QStringLiteral("3.0.23.0");
        r.dataSet = QStringLiteral("FIRMA19.P");
        r.copyMode = QLatin1String(tovo::record::kCopyDates);
        r.startDate = QDate(2025, 1, 1);
        // The copied period ends on the day of the run: for day 20 it goes from 1 January to 20
        // March 2025.
        r.endDate = QDate(2025, 3, kind.day);
        r.tables = {{QStringLiteral("popa.dbf"), 1240},
                    {QStringLiteral("racn.dbf"), 58113},
                    {QStringLiteral("racp.dbf"), 221907}};
        r.archiveName = QStringLiteral("FIRMA19P.ZIP");
        r.archiveSize = 48'213'447;
        r.archiveSha256 =
            QStringLiteral("9f2b5c0e8d1a4f3b6c7d8e9f0a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c");
        r.route = QLatin1String(kind.route);
        r.notification = QLatin1String(tovo::record::kNotificationNotAsked);
        r.outcome = QLatin1String(kind.outcome);
        // The failure text has letters outside ASCII, so it is read as UTF-8, unlike the route and
        // outcome codes.
        r.failure = QString::fromUtf8(kind.failure);
        runs.push_back(r);
    }
    return runs;
}

// The same runs as the history file holds them.
inline std::vector<tovo::HistoryLine> sampleHistoryLines()
{
    std::vector<tovo::HistoryLine> lines;
    for (const tovo::TransferRecord& run : sampleHistory())
        lines.push_back(tovo::HistoryLine::of(run));
    return lines;
}

} // namespace programtest
