#pragma once
// `tovo --run`: one transfer without a window, for scheduled transfers. The roots come
// from VERANT and the choice from tovo.ini, as the window starts; --root and --data-set
// override them, --end-date answers the end-date prompt (today without it). The progress
// list goes to standard output, messages and errors to standard error.

class QCommandLineParser;

namespace tovo {

// Adds --run, --data-set and --end-date (--root is shared with --list-data-sets).
void addHeadlessOptions(QCommandLineParser& parser);

// True when the command line asks for a headless transfer.
bool wantsHeadlessRun(const QCommandLineParser& parser);

// Performs the run; the exit code is 0 only when the transfer succeeded, 1 when the run
// ended without success, 2 for a command line that cannot be used.
int runHeadless(const QCommandLineParser& parser);

} // namespace tovo
