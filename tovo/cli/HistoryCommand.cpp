/*
 * Answers for one data set, either with its stored runs or with a verdict on whether its last
 * delivery is overdue. The root and data set are settled first, and both answers look the set up
 * by root text plus the listed name. For the listing, the history lines are read, narrowed by the
 * start date, reversed, and then written as JSON or as an aligned table. Results go to standard
 * output and problems to standard error, so JSON output can be piped.
 */
#include "tovo/cli/HistoryCommand.h"

#include "platform/Console.h"
#include "tovo/app/ConsoleText.h"
#include "tovo/app/DeliveryWatch.h"
#include "tovo/app/Startup.h"
#include "tovo/app/StartupChoice.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/DataSetChoice.h"
#include "tovo/cli/ExitCodes.h"
#include "tovo/history/HistoryTexts.h"
#include "tovo/history/TransferHistory.h"

#include <algorithm>
#include <cstdio>

namespace tovo {

namespace {

// One record a line inside the array, each with every field the history holds (a record
// written by a later version keeps its further fields) and its texts escaped, so that the
// output stays readable and a long history is written without building one large document.
QByteArray jsonArray(const std::vector<HistoryLine>& newestFirst)
{
    QByteArray out("[");
    for (size_t k = 0; k < newestFirst.size(); ++k) {
        out += k == 0 ? "\n" : ",\n";
        out += newestFirst[k].json;
    }
    // No records give "[]", one gives "[", its line and "]" on three lines: the separator goes
    // before each record, so no comma trails.
    out += newestFirst.empty() ? "]\n" : "\n]\n";
    return out;
}

void printTable(const std::vector<HistoryLine>& newestFirst, const QString& dataSet)
{
    if (newestFirst.empty()) {
        writeConsoleLine(stdout,
                         QStringLiteral("Za podatke %1 ni zapisanih prenosov.").arg(dataSet));
        return;
    }
    std::vector<QStringList> rows{{QStringLiteral("Začetek"), QStringLiteral("Obdobje"),
                                   QStringLiteral("Arhiv"), QStringLiteral("Pot"),
                                   QStringLiteral("Izid")}};
    for (const HistoryLine& line : newestFirst) {
        const std::optional<TransferRecord> record = line.record();
        // A line that yields no record is left out of the table, while the JSON output still
        // carries its text.
        if (!record)
            continue;
        const TransferRecord& r = *record;
        rows.push_back({historyStartText(r), historyPeriodText(r), sizeText(r.archiveSize),
                        historyRouteText(r.route), historyOutcomeText(r.outcome)});
    }
    // The heading row is always present, so front() is valid, and its cells count towards the
    // widths too.
    std::vector<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            // The last column is not padded, which keeps trailing spaces off the lines.
            const bool last = c + 1 == row.size();
            // The size reads best aligned to the right.
            line += c == 2 ? row[c].rightJustified(widths[c])
                    : last ? row[c]
                           : row[c].leftJustified(widths[c]);
            if (!last)
                line += QStringLiteral("  ");
        }
        writeConsoleLine(stdout, line);
    }
}

} // namespace

int historyCommand(const CommandLine& line)
{
    const Startup startup = startUp(StartupInputs::fromProcess());
    StartupChoice choice;
    if (const int problem = chooseFromCommandLine(line, startup, choice); problem != 0)
        return problem;
    // Without --data-set the choice can succeed with row -1, when the root does not list the
    // remembered set; at() below needs a valid row.
    if (choice.selectedRow < 0) {
        writeConsoleLine(stderr, QStringLiteral("--history: izberite podatke z --data-set."));
        return kExitBadCommandLine;
    }
    const QString dataSet = choice.dataSetList.at(choice.selectedRow);

    // Answered before the history is read here, so --since and --json have no effect on it.
    if (line.overdue) {
        const OverdueCheck check = overdueCheckOf(
            startup.context.install, choice.rootText + dataSet, QDateTime::currentDateTime());
        writeConsoleLine(stdout, QStringLiteral("%1: %2").arg(dataSet.trimmed(), check.text));
        return check.overdue ? kExitOverdue : 0;
    }
    platform::Result<std::vector<HistoryLine>> records =
        readHistoryLines(historyPath(choice.rootText + dataSet));
    if (!records) {
        writeConsoleLine(stderr, QString::fromStdString(records.status().message()));
        return 1;
    }
    // The filter runs on the order as read; the reversal then puts the newest first for both
    // formats.
    std::vector<HistoryLine> shown = startedSince(std::move(*records), line.since);
    std::reverse(shown.begin(), shown.end());
    if (line.json) {
        const QByteArray out = jsonArray(shown);
        platform::writeText(stdout,
                            std::string_view(out.constData(), static_cast<size_t>(out.size())));
    } else {
        printTable(shown, dataSet.trimmed());
    }
    return 0;
}

} // namespace tovo
