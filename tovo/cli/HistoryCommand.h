#pragma once
// `tovo --history`: the transfer history of a data set on the console, as a table or as a
// JSON array, newest run first. The data set is chosen as for `tovo --run`.

namespace tovo {

struct CommandLine;

// Prints the history. Exit code 0; 1 without VERANT or when the history cannot be read;
// kExitBadCommandLine for a data set the root does not list or no data set.
int historyCommand(const CommandLine& line);

} // namespace tovo
