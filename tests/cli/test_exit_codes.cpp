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
        platform::Status failure = {};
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
        {"no room for a table", RunOutcome::Error, ArchiveOutcome::NotMade, false, 1,
         platform::Status::noSpace("Na disku ni dovolj prostora.")},
        {"a table another program holds", RunOutcome::Error, ArchiveOutcome::NotMade, false, 6,
         platform::Status::busy("Tabelo uporablja drug program.")},
        {"a damaged table", RunOutcome::Error, ArchiveOutcome::NotMade, false, 1,
         platform::Status::badValue("Tabela je poškodovana.")},
        {"the network failed for the upload", RunOutcome::Error, ArchiveOutcome::NotMade, false, 6,
         platform::Status::network("Strežnik se ne odziva.")},
        // The lock of another run is a fault that may pass, but the run did nothing at all.
        {"another run held the data set", RunOutcome::Busy, ArchiveOutcome::NotMade, false, 7,
         platform::Status::busy("Prenos teh podatkov že poteka.")},
        // Stopped by the person: neither a failure nor a fault that may pass.
        {"stopped while copying", RunOutcome::Cancelled, ArchiveOutcome::NotMade, false, 8,
         platform::Status::cancelled()},
        {"stopped in the wait for a new try", RunOutcome::Cancelled, ArchiveOutcome::NotMade, true,
         8, platform::Status::cancelled()},
    };
    for (const auto& c : cases) {
        tovo::RunResult result;
        result.outcome = c.run;
        result.failure = c.failure;
        result.reachedArchiveStep = c.archive != ArchiveOutcome::NotMade;
        result.archive.outcome = c.archive;
        result.archive.delivery.retriesUsedUp = c.retriesUsedUp;
        EXPECT_EQ(tovo::runExitCode(result), c.exitCode) << c.name;
    }
}

} // namespace
