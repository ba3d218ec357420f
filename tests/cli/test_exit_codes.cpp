// The exit code of a headless run from what became of it: one code for each thing a
// scheduler must act on, and "run again" for every archive that must be made again.

#include "tovo/cli/ExitCodes.h"
#include "tovo/core/TransferRun.h"
#include "tovo/prepare/TransferRunner.h"

#include <gtest/gtest.h>

namespace {

using tovo::ArchiveOutcome;
using tovo::RunOutcome;

TEST(ExitCodes, EachOutcomeHasTheCodeThatSaysWhatToDo)
{
    const struct
    {
        const char* name;
        RunOutcome run;
        ArchiveOutcome archive;
        bool retriesUsedUp;
        int exitCode;
    } cases[] = {
        {"delivered", RunOutcome::HandedOver, ArchiveOutcome::Delivered, false, 0},
        {"no delivery took it", RunOutcome::HandedOver, ArchiveOutcome::NotDelivered, false, 1},
        {"ended before the archive", RunOutcome::NoSettingsFile, ArchiveOutcome::NotMade, false, 1},
        {"damaged", RunOutcome::HandedOver, ArchiveOutcome::Damaged, false, 3},
        {"delivered, the archive lacks files", RunOutcome::HandedOver,
         ArchiveOutcome::DeliveredIncomplete, false, 3},
        {"delivered, lacking files, after a retry", RunOutcome::HandedOver,
         ArchiveOutcome::DeliveredIncomplete, true, 3},
        {"mail not handed over", RunOutcome::HandedOver, ArchiveOutcome::MailNotHandedOver, false,
         4},
        {"notification failed", RunOutcome::HandedOver, ArchiveOutcome::NotificationFailed, false,
         5},
        {"the line failed for good", RunOutcome::HandedOver, ArchiveOutcome::NotDelivered, true, 6},
        {"the line failed before the archive", RunOutcome::Error, ArchiveOutcome::NotMade, true, 6},
        // What an earlier run of the window left in the session does not count.
        {"another run held the data set", RunOutcome::Busy, ArchiveOutcome::NotMade, false, 7},
        {"busy after a run whose line failed", RunOutcome::Busy, ArchiveOutcome::NotDelivered,
         true, 7},
        {"busy after a delivered run", RunOutcome::Busy, ArchiveOutcome::Delivered, false, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tovo::runExitCode(c.run, c.archive, c.retriesUsedUp), c.exitCode) << c.name;
}

} // namespace
