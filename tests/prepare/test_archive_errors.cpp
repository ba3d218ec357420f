// What is not damage while the archive is packed and tested: an archive that the testing
// threads cannot open is an error of the run, and an exception thrown on a worker or by an
// event reaches the caller once every worker has stopped, leaving no half archive behind.

#include "ArchiveDoubles.h"

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ArchiveVerifier.h"
#include "tovo/prepare/ZipArchiveStep.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

using namespace archivetest;

namespace {

const QByteArray kPassword = "Tr4nsfer-Key.2024";
// Checked word for word in the catch block, so a runtime_error of the library's own cannot pass
// for the planted one.
const char* const kThrown = "thrown by the test";

class ArchiveErrors : public testsupport::WorkFolderTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp() ends only that function; this wrapper makes it
        // end this one too, before makeFolder() runs on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
        out = makeFolder("out");
        ASSERT_TRUE(writeThreeLedgers(work));
        // The good archive lies in the temporary folder and not in `out`, so `out` stays empty
        // unless a test itself packs into it.
        sound = temp.filePath("FIRMA.ZIP");
        ASSERT_TRUE(tovo::packArchive(sound, tovo::workFilesToPack(work), kPassword, {}).ok());
    }

    // Opens the archive as usual `fine` times, then as if it had been taken away meanwhile.
    static tovo::OpenArchive openingOnly(int fine, std::shared_ptr<std::atomic<int>> opens)
    {
        // fetch_add() gives the count before this call: with `fine` 1 the first call sees 0 and
        // opens the real path, the second sees 1 and gets the ".gone" path. The count is atomic
        // because testing threads call this at the same time, and shared so that copies of the
        // lambda go on counting together.
        return [fine, opens](const QByteArray& path, tovo::ZipError& error) {
            return tovo::openArchiveForTest(opens->fetch_add(1) < fine ? path : path + ".gone",
                                            error);
        };
    }

    std::string cannotOpen(const QString& path) const
    {
        // Ends just before the reason, so that a test can compare either the beginning alone or
        // the whole message with a reason appended.
        return "Arhivske datoteke " + path.toStdString() +
               " ni mogoče odpreti za kontrolo zapisa: ";
    }

    QStringList outputFolderFiles() const { return filesIn(out); }

    QString out;
    QString sound;
};

TEST_F(ArchiveErrors, ArchiveThatTheTestingThreadsCannotOpenIsAnErrorNotDamage)
{
    struct Case
    {
        const char* name;
        // Openings that succeed before the archive seems gone; 1 lets the directory be read and
        // fails the first testing thread.
        int fineOpens; // the first is the directory's
        bool opened;
        bool error;
    };
    const Case cases[] = {
        {"the directory cannot be read: damaged, as a broken archive", 0, false, false},
        {"the directory is read, no testing thread can open it: an error", 1, true, true},
    };
    for (const Case& c : cases) {
        for (int workers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
            tovo::VerifyOptions options;
            options.workers = workers;
            // A new counter for each run; a shared one would already stand above `fineOpens` in
            // the second round and make even the directory's opening fail.
            options.open = openingOnly(c.fineOpens, std::make_shared<std::atomic<int>>(0));
            const tovo::VerifyResult r = tovo::verifyArchive(sound, kPassword, {}, options);
            EXPECT_EQ(r.opened, c.opened);
            // The three ledgers are counted from the directory, so the count is known even though
            // no entry could be tested.
            EXPECT_EQ(r.count, c.opened ? 3 : 0);
            EXPECT_FALSE(r.sound);
            EXPECT_EQ(r.firstBad, -1) << "no entry was found damaged";
            // Both cases are unsound with no bad entry named; the error status is what tells a run
            // that could not test from an archive that is broken.
            EXPECT_EQ(r.error.ok(), !c.error);
            if (c.error) {
                // rfind() with position 0 looks at the beginning only, so this is a "starts with"
                // test.
                EXPECT_EQ(r.error.message().rfind(cannotOpen(sound), 0), 0u) << r.error.message();
                EXPECT_EQ(r.error.message(), cannotOpen(sound) + "datoteka ne obstaja.");
                EXPECT_TRUE(r.error.isNotFound());
                EXPECT_NE(r.error.detail().find("No such file"), std::string::npos)
                    << "libzip's words are kept for the record: " << r.error.detail();
                EXPECT_EQ(r.error.message().find(kPassword.toStdString()), std::string::npos);
            }
        }
    }
}

TEST_F(ArchiveErrors, RunEndsWithTheErrorAndSaysNothingOfDamage)
{
    for (int workers : {1, 3}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        RecordingRunOperator op;
        RecordingDelivery delivery;
        tovo::TransferSettings settings;
        // Mailing is switched on so that a step which carried on after the error would show up as
        // a call in `delivery`.
        settings.mailArchive = true;
        settings.email = "racunovodja@example.invalid";
        tovo::TransferRun run;
        run.taxNumber = "12345678";
        tovo::ZipArchiveStep step(op, delivery,
                                  []() -> platform::Result<QByteArray> { return kPassword; });
        tovo::VerifyOptions options;
        options.workers = workers;
        options.open = openingOnly(1, std::make_shared<std::atomic<int>>(0));
        step.setVerifyOptions(options);
        // Not even the count differing is shown.
        const tovo::ArchiveResult result =
            step.packAndDeliver(tovo::ArchiveJob{work, out, "FIRMA.P", &settings, &run, 4});
        const platform::Status& s = result.error;
        ASSERT_FALSE(s.ok());
        // The expected name shows how the archive is called: "FIRMA.P" loses its dot and gains the
        // extension, giving FIRMAP.ZIP.
        EXPECT_EQ(s.message().rfind(cannotOpen(out + "/FIRMAP.ZIP"), 0), 0u) << s.message();
        // The job announces 4 files while the folder holds three tables, so a step that got as far
        // as comparing counts would have left a message here.
        EXPECT_TRUE(op.messages.isEmpty()) << op.messages.join('|').toStdString();
        EXPECT_TRUE(delivery.calls.isEmpty());
        EXPECT_EQ(result.outcome, tovo::ArchiveOutcome::NotMade);
        // Packed, but never tested: the archive's fingerprint stays, no count was found.
        EXPECT_GT(result.archiveSize, 0);
        EXPECT_EQ(result.entriesFound, -1);
    }
}

// The first two values throw while packing, the last two while testing; the test chooses which of
// the two calls to make by this split.
enum class Thrower
{
    TableOpener, // a worker opening a table to pack it
    PackEvent,   // the calling thread showing the second table
    TestOpener,  // a worker opening the archive to test it
    TestEvent,   // the calling thread starting the second entry's test
};

struct ThrowCase
{
    const char* name;
    Thrower thrower;
};

class PassedOn : public ArchiveErrors, public testing::WithParamInterface<ThrowCase>
{
};

TEST_P(PassedOn, ExceptionReachesTheCallerAndNoHalfArchiveStays)
{
    const ThrowCase& c = GetParam();
    for (int workers : {1, 3}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const QString archive = out + "/FIRMA.ZIP";
        // Packs into `out` for the packing throwers, otherwise tests the ready-made archive. What
        // is thrown inside leaves through this lambda to the catch below.
        const auto run = [&] {
            if (c.thrower == Thrower::TableOpener || c.thrower == Thrower::PackEvent) {
                tovo::PackOptions options;
                options.workers = workers;
                options.pieceSize = 4096;
                options.open = [&c](const tovo::PackFile& file) -> std::unique_ptr<QIODevice> {
                    if (c.thrower == Thrower::TableOpener && file.name == "stro.dbf")
                        throw std::runtime_error(kThrown);
                    auto device = std::make_unique<QFile>(file.path);
                    return device->open(QIODevice::ReadOnly) ? std::move(device) : nullptr;
                };
                tovo::PackEvents events;
                events.startFile = [&c](const QString& name) {
                    if (c.thrower == Thrower::PackEvent && name == "stro.dbf")
                        throw std::runtime_error(kThrown);
                };
                (void)tovo::packArchive(archive, tovo::workFilesToPack(work), kPassword, events,
                                        options);
                // Without this return a packing case that failed to throw would go on to the
                // testing half.
                return;
            }
            auto opens = std::make_shared<std::atomic<int>>(0);
            tovo::VerifyOptions options;
            options.workers = workers;
            options.open = [&c, opens](const QByteArray& path, tovo::ZipError& error) {
                // The first opening, for the directory, sees 0 and goes through; the next sees 1
                // and throws, by then on a testing thread. The counter moves only in the
                // TestOpener case.
                if (c.thrower == Thrower::TestOpener && opens->fetch_add(1) > 0)
                    throw std::runtime_error(kThrown);
                return tovo::openArchiveForTest(path, error);
            };
            // A plain int is enough, because startEntry is expected on the calling thread; the
            // count reaches 2 at the second entry.
            int started = 0;
            tovo::VerifyEvents events;
            events.startEntry = [&c, &started] {
                if (c.thrower == Thrower::TestEvent && ++started == 2)
                    throw std::runtime_error(kThrown);
            };
            (void)tovo::verifyArchive(sound, kPassword, events, options);
        };
        try {
            run();
            // Not a fatal failure, so the folder check and the other worker count still run.
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kThrown);
        }
        // For the testing throwers nothing was packed here, so the check has force for the two
        // packing ones.
        EXPECT_TRUE(outputFolderFiles().isEmpty()) << outputFolderFiles().join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Throwers, PassedOn,
                         testing::Values(ThrowCase{"TableOpener", Thrower::TableOpener},
                                         ThrowCase{"PackEvent", Thrower::PackEvent},
                                         ThrowCase{"TestOpener", Thrower::TestOpener},
                                         ThrowCase{"TestEvent", Thrower::TestEvent}),
                         [](const testing::TestParamInfo<ThrowCase>& info) {
                             // Becomes part of the test's name, where gtest accepts only letters,
                             // digits and underscores; keep the names in the list to those.
                             return std::string(info.param.name);
                         });

} // namespace
