#pragma once
// The installation root and data set of a command without a window: what start-up chose
// (VERANT and tovo.ini), with --root and --data-set over it.

namespace tovo {

struct CommandLine;
struct Startup;
struct StartupChoice;

// 0, or the exit code after the reason went to standard error: VERANT missing
// kExitConfiguration, a --root that is no folder or a data set the root does not list
// kExitBadCommandLine.
int chooseFromCommandLine(const CommandLine& line, const Startup& startup, StartupChoice& choice);

// 0 when the command line names no --root or names a folder that exists; else
// kExitBadCommandLine after the reason went to standard error.
int checkRootOption(const CommandLine& line);

} // namespace tovo
