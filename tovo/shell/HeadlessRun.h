#pragma once
// `tovo --run`: one transfer without a window, for scheduled transfers. The roots come
// from VERANT and the choice from tovo.ini, as the window starts; --root and --data-set
// override them, --end-date answers the end-date prompt (today without it). The progress
// list goes to standard output, messages and errors to standard error.

#include "tovo/core/TransferRun.h"
#include "tovo/prepare/TransferRunner.h"

class QCommandLineParser;

namespace tovo {

struct StartupChoice;
struct StartupContext;
struct StartupInputs;

// Exit codes of `tovo --run`, so that a scheduled transfer can tell what happened.
enum HeadlessExitCode : int
{
    kExitDelivered = 0,          // the archive was uploaded or handed to the mail client
    kExitNotTransferred = 1,     // the run ended before delivery, or no delivery took it
    kExitBadCommandLine = 2,     // the command line cannot be used
    kExitArchiveDamaged = 3,     // the archive failed its test or lacks files: run again
    kExitMailNotHandedOver = 4,  // archive made, but the mail never reached the mail client
    kExitNotificationFailed = 5, // uploaded, but the notification ended with an error
    kExitRetriesUsedUp = 6,      // not delivered: a fault that may pass outlasted every try
};

// The exit code of a run that ended with `outcome` and left `archive` behind;
// `retriesUsedUp` when the upload's faults might have passed but no try was left.
int headlessExitCode(RunOutcome outcome, ArchiveOutcome archive, bool retriesUsedUp = false);

// Adds --run, --data-set, --end-date, --retries, --retry-wait and --report (--root is
// shared with --list-data-sets).
void addHeadlessOptions(QCommandLineParser& parser);

// True when the command line asks for a headless transfer.
bool wantsHeadlessRun(const QCommandLineParser& parser);

// The installation root and data set of a command without a window: the roots from VERANT,
// the choice remembered in tovo.ini, --root and --data-set over them; fills startup.roots.
// 0, or the exit code after the reason went to standard error (VERANT missing: 1; a data set
// the root does not list: 2). `verantAsSet` is VERANT as the environment spells it.
int chooseFromCommandLine(const QCommandLineParser& parser, const StartupInputs& inputs,
                          StartupContext& startup, StartupChoice& choice, QString& verantAsSet);

// Performs the run and gives its exit code (HeadlessExitCode).
int runHeadless(const QCommandLineParser& parser);

} // namespace tovo
