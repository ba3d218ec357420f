#pragma once
// The exit codes of the commands without a window, so that a scheduler or a script can tell
// what happened. Every command answers 2 for a command line it cannot use.

#include "tovo/core/TransferRun.h"
#include "tovo/prepare/TransferRunner.h"

namespace tovo {

inline constexpr int kExitBadCommandLine = 2;
// No command could start: VERANT is not set, or install.ini, tovo.ini or the program's data
// folder cannot be used. The administrator's fault, not the run's: distinct from 1.
inline constexpr int kExitConfiguration = 9;
// `tovo --schedule`: the system's scheduler refused the change or the listing, or the computer
// has no scheduler; every schedule is as it was.
inline constexpr int kExitScheduleRefused = 10;

// `tovo --run`.
enum RunExitCode : int
{
    kExitDelivered = 0,          // the archive was uploaded or handed to the mail client
    kExitNotTransferred = 1,     // the run ended before delivery, or no delivery took it
    kExitArchiveDamaged = 3,     // the archive failed its test or lacks files: run again
    kExitMailNotHandedOver = 4,  // archive made, but the mail never reached the mail client
    kExitNotificationFailed = 5, // uploaded, but the notification ended with an error
    kExitRetriesUsedUp = 6,      // not delivered: a fault that may pass outlasted every try
    kExitBusy = 7, // nothing done: another run held the data set or work folder past --lock-wait
    // stopped by Ctrl+C, SIGINT, SIGTERM or the console's closing before the archive reached
    // its final name: the work copies, the archive and the server's temporary file are gone
    kExitCancelled = 8,
};

// `tovo --history --overdue`: 0 when the last delivery is recent enough or the warning is off.
inline constexpr int kExitOverdue = 1;

// `tovo --update`.
enum UpdateExitCode : int
{
    kExitUpToDate = 0,    // no newer version
    kExitAbandoned = 1,   // the upgrade was abandoned or failed; the program is unchanged
    kExitCheckFailed = 3, // the check could not be made (no server, a bad signature...)
    kExitNewerExists = 4, // a newer version exists (without --yes)
    kExitUpgraded = 5,    // the new version is installed and was started with "/afterupgrade"
    // The program folder cannot be written and a newer version exists as an MSI package: an
    // administrator must install it (with or without --yes; nothing was downloaded).
    kExitAdministratorInstalls = 6,
};

// The exit code of a run that ended as `result` says.
int runExitCode(const RunResult& result);

} // namespace tovo
