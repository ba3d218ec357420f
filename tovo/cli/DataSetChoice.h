#pragma once
// The installation root and data set of a command without a window: what start-up chose
// (VERANT and tovo.ini), with --root and --data-set over it.

namespace tovo {

struct CommandLine;
struct Startup;
struct StartupChoice;

// 0, or the exit code after the reason went to standard error: VERANT missing 1, a data set
// the root does not list kExitBadCommandLine.
int chooseFromCommandLine(const CommandLine& line, const Startup& startup, StartupChoice& choice);

} // namespace tovo
