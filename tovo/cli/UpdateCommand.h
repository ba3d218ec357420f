#pragma once
// `tovo --update [--yes]`: the update check without a window, for unattended workstations.
// It asks the same server with the same rules as the window's start, prints whether a newer
// version exists and, with --yes, performs the upgrade and the restart as the window does.

namespace tovo {

struct CommandLine;

// Performs it for the running program; its exit code (UpdateExitCode, or
// kExitBadCommandLine for arguments it does not take).
int updateCommand(const CommandLine& line);

} // namespace tovo
