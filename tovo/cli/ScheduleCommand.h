#pragma once
// `tovo --schedule set|list|remove`: the schedules of "Urnik" from a script (or a device
// management tool) through the same system scheduler the window uses.

namespace tovo {

struct CommandLine;

// Sets, lists or removes a schedule; its report on standard output, a refusal on standard
// error. Exit code 0 done, kExitBadCommandLine for a --root or --data-set the installation
// does not have, kExitConfiguration without VERANT (and without --root), kExitScheduleRefused
// when the system refused the change or the listing or the computer has no scheduler.
int scheduleCommand(const CommandLine& line);

} // namespace tovo
