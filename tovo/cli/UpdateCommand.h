#pragma once
// `tovo --update [--yes]`: the update check without a window, for unattended workstations.
// It asks the same server with the same rules as the window's start, prints whether a newer
// version exists and, with --yes, performs the upgrade and the restart as the window does.
// A program whose folder cannot be written asks for the MSI package instead and only says
// which version and package an administrator must install: it downloads and runs nothing.

namespace tovo {

struct CommandLine;

// Performs it for the running program; its exit code (UpdateExitCode, or
// kExitBadCommandLine for arguments it does not take).
int updateCommand(const CommandLine& line);

} // namespace tovo
