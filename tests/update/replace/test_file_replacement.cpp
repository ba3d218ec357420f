// The file steps of a program upgrade on a real folder: the journal, the renames and their
// rollback, an interruption at every step completed or undone at the next start, and a
// running program file replaced and its kept copy removed once it has ended. Runs on Linux
// and, as a Windows program, under Wine.

#include "platform/FileLock.h"
#include "support_replace.h"
#include "tovo/update/replace/FileReplacement.h"

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

using replacetest::Folder;
using FileSet = std::map<std::string, std::string>;

const std::string kStaging = "tovo-nadgradnja";
const std::string kJournal = kStaging + "/journal.txt";
// Stays beside the staging folder: a lock file is never removed, so that two copies of the
// program always lock the same file.
const std::string kLock = kStaging + ".lock";

const FileSet kOld = {{"tovo.exe", "old program"},
                      {"VrnMail.exe", "old helper"},
                      {"tovo.ini", "[Setup]\r\nSkupno=C:\\ACC\\\r\n"}};
// tovo.ini is the operator's and no part of the update; readme.txt is new.
const FileSet kNew = {{"tovo.exe", "new program, longer than the old one"},
                      {"VrnMail.exe", "new helper"},
                      {"readme.txt", "new in 3.0.24\n"},
                      {"tovo.ini", "[Setup]\r\nSkupno=C:\\ACC\\\r\n"}};
const char* const kUpdated[] = {"tovo.exe", "VrnMail.exe", "readme.txt"};

// The installed old version and the staged new files; the journal's check compares the
// bytes themselves (the SHA-256 field is the signed one in the program, opaque here).
struct Installation
{
    Installation()
    {
        for (const auto& [name, bytes] : kOld)
            folder.write(name, bytes);
        for (const char* name : kUpdated)
            folder.write(kStaging + "/new/" + name, kNew.at(name));
    }
    std::vector<tovo::ReplacedFile> files() const
    {
        std::vector<tovo::ReplacedFile> list;
        for (const char* name : kUpdated)
            list.push_back(
                {name, static_cast<int64_t>(kNew.at(name).size()), std::string(64, 'c')});
        return list;
    }
    tovo::FileReplacement replacement() const { return {folder.path(), files()}; }
    tovo::NewFileCheck check() const
    {
        return [this](const std::string& path, const tovo::ReplacedFile& file) {
            const std::string relative = path.substr(folder.path().size());
            return folder.read(relative) == kNew.at(file.name);
        };
    }
    // The program folder without the staging folder and the lock file.
    FileSet programFiles() const
    {
        FileSet files = folder.files(kStaging);
        files.erase(kLock);
        return files;
    }

    Folder folder;
};

// Stops a replacement where it stands, as a power cut would.
struct Interrupted
{
};

TEST(FileReplacement, ReplacesEveryFileKeepsTheOldOnesAndLeavesNoJournal)
{
    Installation inst;
    tovo::FileReplacement replacement = inst.replacement();
    std::vector<int> noted;
    replacement.afterStep = [&](int done) {
        const auto journal = tovo::ReplacementJournal::read(inst.folder.read(kJournal));
        ASSERT_TRUE(journal.has_value()) << "after step " << done;
        EXPECT_EQ(journal->next, done);
        EXPECT_FALSE(journal->back);
        noted.push_back(done);
    };
    const platform::Status status = replacement.run();
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(replacement.stepCount(), 5); // two for each installed file, one for the new one
    EXPECT_EQ(noted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(inst.programFiles(), kNew);
    EXPECT_FALSE(inst.folder.exists(kJournal));
    EXPECT_EQ(inst.folder.read(kStaging + "/old/tovo.exe"), "old program");
    EXPECT_EQ(inst.folder.read(kStaging + "/old/VrnMail.exe"), "old helper");

    EXPECT_TRUE(tovo::removeKeptFiles(inst.folder.path(), 1, std::chrono::milliseconds(0)));
    EXPECT_FALSE(inst.folder.exists(kStaging));
    EXPECT_EQ(inst.programFiles(), kNew);
}

TEST(FileReplacement, AFailedStepOrALaterUndoPutsEveryFileBack)
{
    const struct
    {
        const char* title;
        int atStep;       // the staged file goes away after this step; -1: none
        const char* lost; // which one
        bool undoAfter;   // the run succeeds and is undone (the new program would not start)
    } cases[] = {
        {"first file's new copy lost", 0, "tovo.exe", false},
        {"second file's new copy lost after its old one was kept", 3, "VrnMail.exe", false},
        {"last (new) file lost", 4, "readme.txt", false},
        {"undone after success", -1, "", true},
    };
    for (const auto& c : cases) {
        Installation inst;
        tovo::FileReplacement replacement = inst.replacement();
        replacement.afterStep = [&](int done) {
            if (done == c.atStep)
                std::filesystem::remove(inst.folder.path() + kStaging + "/new/" + c.lost);
        };
        const platform::Status status = replacement.run();
        EXPECT_EQ(status.ok(), c.undoAfter) << c.title;
        if (c.undoAfter) {
            const platform::Status undone = replacement.undo();
            EXPECT_TRUE(undone.ok()) << c.title << ": " << undone.message();
        } else {
            EXPECT_NE(status.message().find(std::string("Datoteke ") + c.lost), std::string::npos)
                << c.title << ": " << status.message();
            EXPECT_NE(status.message().find("nespremenjen"), std::string::npos) << c.title;
        }
        EXPECT_EQ(inst.programFiles(), kOld) << c.title;
        EXPECT_FALSE(inst.folder.exists(kJournal)) << c.title;
    }
}

TEST(FileReplacement, AnInterruptionAtEveryStepIsCompletedOrUndoneAtTheNextStart)
{
    for (int stop = 0; stop <= 5; ++stop) {
        for (const bool damage : {false, true}) {
            const std::string title = "stopped after step " + std::to_string(stop) +
                                      (damage ? ", a new file damaged" : "");
            Installation inst;
            tovo::FileReplacement replacement = inst.replacement();
            replacement.afterStep = [stop](int done) {
                if (done == stop)
                    throw Interrupted{};
            };
            EXPECT_THROW((void)replacement.run(), Interrupted) << title;
            const auto journal = tovo::ReplacementJournal::read(inst.folder.read(kJournal));
            ASSERT_TRUE(journal.has_value()) << title;
            EXPECT_EQ(journal->next, stop) << title;
            if (damage) {
                // The first new file still staged, or else one already in its place.
                std::string victim = kStaging + "/new/readme.txt";
                for (const char* name : kUpdated)
                    if (inst.folder.exists(kStaging + "/new/" + name)) {
                        victim = kStaging + "/new/" + name;
                        break;
                    }
                if (!inst.folder.exists(victim))
                    victim = "readme.txt";
                inst.folder.write(victim, inst.folder.read(victim) + "!");
            }
            const tovo::RecoveryOutcome outcome =
                tovo::recoverReplacement(inst.folder.path(), inst.check());
            EXPECT_EQ(outcome,
                      damage ? tovo::RecoveryOutcome::Undone : tovo::RecoveryOutcome::Completed)
                << title;
            EXPECT_EQ(inst.programFiles(), damage ? kOld : kNew) << title;
            EXPECT_FALSE(inst.folder.exists(kStaging)) << title;
            EXPECT_EQ(tovo::recoverReplacement(inst.folder.path(), inst.check()),
                      tovo::RecoveryOutcome::None)
                << title;
        }
    }
}

TEST(FileReplacement, AJournalOfAnUndoIsUndoneAgain)
{
    Installation inst;
    tovo::FileReplacement replacement = inst.replacement();
    ASSERT_TRUE(replacement.run().ok());
    // The undo stops after noting its direction, before it moved anything back.
    tovo::ReplacementJournal journal;
    journal.back = true;
    journal.next = 5;
    journal.files = inst.files();
    for (auto& file : journal.files)
        file.existed = file.name != "readme.txt";
    inst.folder.write(kJournal, journal.text());
    EXPECT_EQ(tovo::recoverReplacement(inst.folder.path(), inst.check()),
              tovo::RecoveryOutcome::Undone);
    EXPECT_EQ(inst.programFiles(), kOld);
}

// A second copy of the program that starts while the first recovers (or replaces) waits for
// it: while the lock is held nothing is touched, and once it is let go the journal is
// recovered as usual.
TEST(FileReplacement, ARecoveryWaitsForTheCopyThatHoldsTheLock)
{
    Installation inst;
    tovo::FileReplacement replacement = inst.replacement();
    replacement.afterStep = [](int done) {
        if (done == 2)
            throw Interrupted{};
    };
    EXPECT_THROW((void)replacement.run(), Interrupted);
    const FileSet interrupted = inst.folder.files();
    {
        auto held = platform::FileLock::take(inst.folder.path() + kLock, std::chrono::seconds(5));
        ASSERT_TRUE(held) << held.status().message();
        EXPECT_EQ(tovo::recoverReplacement(inst.folder.path(), inst.check(),
                                           std::chrono::milliseconds(0)),
                  tovo::RecoveryOutcome::Failed);
        EXPECT_EQ(inst.folder.files(), interrupted) << "nothing was touched under the lock";
        // A new replacement does not start either.
        tovo::FileReplacement second = inst.replacement();
        second.lockWait = std::chrono::milliseconds(0);
        EXPECT_FALSE(second.run().ok());
        EXPECT_EQ(inst.folder.files(), interrupted);
    }
    EXPECT_EQ(
        tovo::recoverReplacement(inst.folder.path(), inst.check(), std::chrono::milliseconds(0)),
        tovo::RecoveryOutcome::Completed);
    EXPECT_EQ(inst.programFiles(), kNew);
}

TEST(ReplacementJournal, ReadsWhatItWroteAndNothingElse)
{
    tovo::ReplacementJournal journal;
    journal.next = 3;
    journal.files = {{"tovo.exe", 12, std::string(64, 'a'), true},
                     {"tovo help.chm", 0, std::string(64, 'b'), false}};
    const std::string text = journal.text();
    const auto read = tovo::ReplacementJournal::read(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text(), text);
    EXPECT_EQ(read->next, 3);
    EXPECT_FALSE(read->back);
    EXPECT_EQ(read->files.at(1).name, "tovo help.chm");

    const std::string sha(64, 'a');
    const struct
    {
        const char* title;
        std::string text;
    } refused[] = {
        {"cut short", text.substr(0, text.size() - 1)},
        {"no files", "TOVO-JOURNAL 1\ndirection forward\nnext 0\n"},
        {"step beyond the plan",
         "TOVO-JOURNAL 1\ndirection forward\nnext 3\nfile 1 1 " + sha + " a\n"},
        {"a path for a name",
         "TOVO-JOURNAL 1\ndirection forward\nnext 0\nfile 1 1 " + sha + " ../a\n"},
        {"the staging folder's name",
         "TOVO-JOURNAL 1\ndirection forward\nnext 0\nfile 0 1 " + sha + " TOVO-NADGRADNJA\n"},
        {"short checksum", "TOVO-JOURNAL 1\ndirection forward\nnext 0\nfile 1 1 abc a\n"},
        {"unknown direction",
         "TOVO-JOURNAL 1\ndirection sideways\nnext 0\nfile 1 1 " + sha + " a\n"},
        {"other format", "TOVO-JOURNAL 2\ndirection forward\nnext 0\nfile 1 1 " + sha + " a\n"},
        {"negative step", "TOVO-JOURNAL 1\ndirection forward\nnext -1\nfile 1 1 " + sha + " a\n"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(tovo::ReplacementJournal::read(c.text).has_value()) << c.title;
}

// The program file is in use while it is replaced, as it is when the program upgrades
// itself: on Windows it can only be renamed away, and its kept copy can only be deleted
// once it has ended.
TEST(RunningProgram, IsReplacedAndItsKeptCopyRemovedOnceItHasEnded)
{
    for (const bool failLater : {false, true}) {
        const std::string title = failLater ? "a later step fails" : "replaced";
        Installation inst;
        std::filesystem::copy_file(std::filesystem::u8path(replacetest::runningProgramFile()),
                                   std::filesystem::u8path(inst.folder.path() + "tovo.exe"),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string program = inst.folder.read("tovo.exe");
        auto running = replacetest::RunningProgram::start(inst.folder.path() + "tovo.exe",
                                                          {inst.folder.path()});
        ASSERT_TRUE(running) << title;
        ASSERT_TRUE(replacetest::waitForContent(inst.folder, "running.txt", "ready\n")) << title;

        tovo::FileReplacement replacement = inst.replacement();
        replacement.afterStep = [&](int done) {
            if (failLater && done == 2)
                std::filesystem::remove(inst.folder.path() + kStaging + "/new/VrnMail.exe");
        };
        const platform::Status status = replacement.run();
        if (failLater) {
            EXPECT_FALSE(status.ok()) << title;
            // The running program is back under its name, byte for byte.
            EXPECT_EQ(inst.folder.read("tovo.exe"), program) << title;
            EXPECT_EQ(inst.folder.read("VrnMail.exe"), kOld.at("VrnMail.exe")) << title;
            EXPECT_FALSE(inst.folder.exists("readme.txt")) << title;
            EXPECT_FALSE(inst.folder.exists(kJournal)) << title;
        } else {
            ASSERT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(inst.folder.read("tovo.exe"), kNew.at("tovo.exe"));
            EXPECT_EQ(inst.folder.read(kStaging + "/old/tovo.exe"), program);
#ifdef _WIN32
            // Windows keeps a running program's file: the first try fails.
            EXPECT_FALSE(
                tovo::removeKeptFiles(inst.folder.path(), 1, std::chrono::milliseconds(0)));
            EXPECT_TRUE(inst.folder.exists(kStaging + "/old/tovo.exe"));
#endif
        }
        inst.folder.write("stop.txt", "");
        ASSERT_TRUE(running->waitForEnd()) << title;
        if (!failLater) {
            EXPECT_TRUE(tovo::removeKeptFiles(inst.folder.path(), 3, std::chrono::milliseconds(1)));
            EXPECT_FALSE(inst.folder.exists(kStaging));
        }
    }
}

} // namespace
