#pragma once
// `tovo --run`: one transfer without a window, for scheduled transfers. The roots come from
// VERANT and the choice from tovo.ini, as the window starts; --root and --data-set override
// them, --end-date answers the end-date prompt (today without it). The progress list goes to
// standard output, messages and errors to standard error.

namespace tovo {

struct CommandLine;

// Performs the run; its exit code (RunExitCode, or kExitBadCommandLine).
int runCommand(const CommandLine& line);

} // namespace tovo
