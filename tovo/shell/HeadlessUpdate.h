#pragma once
// `tovo --update [--yes]`: the update check without a window, for unattended workstations.
// It asks the same server with the same rules as the start-up step, prints whether a newer
// version exists and, with --yes, performs the upgrade and the restart as the window does.
// Exit codes (also in --help):
//   0  no newer version
//   1  the upgrade was abandoned or failed; the installed program is unchanged
//   2  the command line cannot be used
//   3  the check could not be made (no server, no information file, a bad signature...)
//   4  a newer version exists (without --yes)
//   5  upgraded: the new version is installed and was started with "/afterupgrade"

class QCommandLineParser;

namespace tovo {

// Adds --update and --yes.
void addUpdateOptions(QCommandLineParser& parser);

// True when the command line asks for the update check.
bool wantsUpdate(const QCommandLineParser& parser);

// Performs it for the running program; returns the exit code above.
int runUpdate(const QCommandLineParser& parser);

} // namespace tovo
