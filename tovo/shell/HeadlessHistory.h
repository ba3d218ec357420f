#pragma once
// `tovo --history`: the transfer history of a data set on the console, as a table or as a
// JSON array, newest run first. The data set is chosen as for `tovo --run`.

class QCommandLineParser;

namespace tovo {

// Adds --history, --since and --json.
void addHistoryOptions(QCommandLineParser& parser);

bool wantsHistory(const QCommandLineParser& parser);

// Prints the history. Exit code 0; 1 without VERANT or when the history cannot be read; 2
// for an unusable command line (a data set the root does not list, no data set, a date
// that is none).
int runHistory(const QCommandLineParser& parser);

} // namespace tovo
