// The locked append of history records: whole lines, a cut-off last line mended, a lock that
// another program really holds, and two programs appending at once.

#include "platform/LockedAppend.h"
#include "support_tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// Used by the cases with a second process, which run where fork() is.
[[maybe_unused]] std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(LockedAppend, RecordsGoOneALineAndACutOffLastLineIsEnded)
{
    const struct
    {
        const char* title;
        std::string before;
        std::string after;
    } cases[] = {
        {"a new file", "", "{\"n\":1}\n"},
        {"after whole records", "{\"n\":0}\n", "{\"n\":0}\n{\"n\":1}\n"},
        {"after a record cut off", "{\"n\":0}\n{\"n\":", "{\"n\":0}\n{\"n\":\n{\"n\":1}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        if (!c.before.empty())
            folder.write("ZGODOVINA.JSONL", c.before);
        ASSERT_TRUE(platform::appendLocked(folder / "ZGODOVINA.JSONL", "{\"n\":1}\n", 0ms));
        EXPECT_EQ(folder.read("ZGODOVINA.JSONL"), c.after);
    }
}

TEST(LockedAppend, AFolderThatCannotBeWrittenFailsAndNamesTheFile)
{
    TempFolder folder;
    const std::string path = folder / "MANJKA/ZGODOVINA.JSONL";
    const platform::Status status = platform::appendLocked(path, "{}\n", 0ms);
    ASSERT_FALSE(status);
    EXPECT_NE(status.message().find("ZGODOVINA.JSONL"), std::string::npos) << status.message();
}

#ifndef _WIN32

// A data-set folder or history made read-only stops the append, whoever runs the program.
TEST(LockedAppend, AReadOnlyFolderOrFileIsNotWritten)
{
    for (const bool readOnlyFile : {false, true}) {
        SCOPED_TRACE(readOnlyFile ? "read-only file" : "read-only folder");
        TempFolder folder;
        folder.makeFolder("FIRMA");
        const std::string path = folder / "FIRMA/ZGODOVINA.JSONL";
        if (readOnlyFile) {
            folder.write("FIRMA/ZGODOVINA.JSONL", "{\"n\":0}\n");
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        } else {
            ASSERT_EQ(chmod((folder / "FIRMA").c_str(), 0555), 0);
        }
        EXPECT_FALSE(platform::appendLocked(path, "{\"n\":1}\n", 0ms));
        if (readOnlyFile)
            EXPECT_EQ(folder.read("FIRMA/ZGODOVINA.JSONL"), "{\"n\":0}\n");
        else
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file was made";
        chmod((folder / "FIRMA").c_str(), 0755);
        chmod(path.c_str(), 0644);
    }
}

// A child process that takes the lock the way another workstation's program would, tells
// the parent through `ready`, and lets it go when the parent closes `release`.
pid_t holdLockInChild(const std::string& path, int ready[2], int release[2])
{
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(platform::kAppendLockOffset);
        lock.l_len = 1;
        const bool locked = fd >= 0 && fcntl(fd, F_SETLKW, &lock) == 0;
        const char answer = locked ? 'L' : 'E';
        (void)!write(ready[1], &answer, 1);
        char none;
        (void)!read(release[0], &none, 1); // returns at end of file: the parent closed it
        _exit(0);
    }
    return child;
}

TEST(LockedAppend, WaitsForTheLockOfAnotherProgramAndGivesUpAfterTheBound)
{
    TempFolder folder;
    const std::string path = folder / "ZGODOVINA.JSONL";
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = holdLockInChild(path, ready, release);
    ASSERT_GT(child, 0);
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'L');

    // Held by the other program: the append gives up and writes nothing.
    const platform::Status busy = platform::appendLocked(path, "{\"n\":1}\n", 20ms);
    ASSERT_FALSE(busy);
    EXPECT_NE(busy.message().find("zasedena"), std::string::npos) << busy.message();
    EXPECT_EQ(folder.read("ZGODOVINA.JSONL"), "");

    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    ASSERT_TRUE(platform::appendLocked(path, "{\"n\":1}\n", 0ms));
    EXPECT_EQ(folder.read("ZGODOVINA.JSONL"), "{\"n\":1}\n");
}

TEST(LockedAppend, TwoProgramsAppendingAtOnceKeepEveryRecordWhole)
{
    TempFolder folder;
    const std::string path = folder / "ZGODOVINA.JSONL";
    constexpr int kEach = 200;
    // Both writers wait until the parent closes `go`, so that their appends overlap.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> writers;
    for (char writer : {'a', 'b'}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            char none;
            (void)!read(go[0], &none, 1);
            // A long record, so that a write torn by a missing lock would show.
            const std::string padding(3000, writer);
            for (int k = 0; k < kEach; ++k) {
                const std::string record = std::string("{\"writer\":\"") + writer +
                                           "\",\"n\":" + std::to_string(k) + ",\"pad\":\"" +
                                           padding + "\"}\n";
                if (!platform::appendLocked(path, record, 10000ms))
                    _exit(1);
            }
            _exit(0);
        }
        writers.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<std::string> lines = linesOf(folder.read("ZGODOVINA.JSONL"));
    ASSERT_EQ(lines.size(), 2u * kEach);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 3000u + line.find(",\"pad\":\"") + 10u) << line.substr(0, 40);
        const char writer = line[11];
        EXPECT_EQ(line.find_first_not_of(writer, line.find(",\"pad\":\"") + 8), line.size() - 2);
        seen.insert(line.substr(0, line.find(",\"pad\"")));
    }
    EXPECT_EQ(seen.size(), 2u * kEach); // every record once
}

#endif

} // namespace
