#pragma once
// The commands without a window, in one table: the command line's option that names each,
// and what performs it. `runCommandLine` is the program's entry for all of them.

#include "tovo/cli/CommandLine.h"

namespace tovo {

struct CommandEntry
{
    Command command;
    // Performs the command; its exit code.
    int (*perform)(const CommandLine& line);
};

// Every command and what performs it.
extern const CommandEntry kCommands[5];

// The commands' entry: the console of the caller, an interrupted update completed or
// undone, the command line parsed and answered (help, version, an unusable line: exit 2),
// the command performed. Returns the exit code.
int runCommandLine(int argc, char** argv);

} // namespace tovo
