/*
 * Checks the platform functions for paths, files, folders, locks and environment variables against
 * real files in temporary folders. The text-only functions are driven by tables of input and
 * expected output, while the PathsOnDisk tests start from a small tree that SetUp builds afresh
 * for each of them. What is expected depends on the system: kCaseSensitive decides whether the
 * tree holds both "Both" and "BOTH", and the entry counts follow from that. Tests of links and
 * private folders run only outside Windows. Tests that change environment variables put them back
 * or remove them, because the whole process shares them.
 */
#include "platform/Environment.h"
#include "platform/FileLock.h"
#include "platform/LockedAppend.h"
#include "platform/Paths.h"

#include "support_tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include "read_only_folder.h"

#include <unistd.h>
#endif

using namespace platform;

namespace {

#ifdef _WIN32
// ProgramFolderHoldsTheRunningProgram looks for a file of this name in the program's folder, so it
// has to follow the name the test program is built under.
constexpr const char* kTestProgram = "platform_test_paths.exe";
// "Both" and "BOTH" are one folder there.
constexpr bool kCaseSensitive = false;
#else
constexpr const char* kTestProgram = "platform_test_paths";
// When true, SetUp makes one more top-level folder, and each expected count of top-level entries
// is one higher.
constexpr bool kCaseSensitive = true;
#endif

// Whether a name beginning with "." lists as hidden: always here; on Windows when it has the
// hidden attribute (Wine gives it to such names, Windows does not).
bool dotNameHidden(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first check a missing file would
    // pass for a hidden one.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
    (void)path;
    return true;
#endif
}

// Sets an environment variable, or removes it when `value` is null.
void setVariable(const char* name, const char* value)
{
#ifdef _WIN32
    // A removal is accepted whatever the call returns, because the variable may not have been set.
    ASSERT_TRUE(SetEnvironmentVariableA(name, value) || !value);
#else
    // The last argument 1 lets setenv replace an existing value, which a test that sets one
    // variable several times needs. A failed ASSERT leaves only this helper and not the calling
    // test.
    ASSERT_EQ(value ? setenv(name, value, 1) : unsetenv(name), 0);
#endif
}

TEST(Paths, AddBackslash)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // An empty path stays empty, since a separator alone would name the root. On Windows a single
    // ASCII letter is taken as a drive, so "c" becomes "c:\", while "1" and "č" are ordinary
    // names. "c:" is left alone there: with a backslash it would mean the drive's root instead of
    // its current folder.
    const Case cases[] = {
        {"", ""},
#ifdef _WIN32
        {"C:\\acc\\", "C:\\acc\\"},
        {"\\\\server\\acc", "\\\\server\\acc\\"},
        {"acc", "acc\\"},
        {"c", "c:\\"},
        {"E", "E:\\"},
        {"c:", "c:"},
        {"c:\\acc", "c:\\acc\\"},
        {"1", "1\\"},
        {"č", "č\\"},
#else
        {"/srv/acc/", "/srv/acc/"},
        {"/srv/acc", "/srv/acc/"},
        {"acc", "acc/"},
        // The drive letter rule has no meaning without drives.
        {"c", "c/"},
        {"c:", "c:/"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addBackslash(c.path), c.expected) << '"' << c.path << '"';
    }
}

TEST(Paths, SplitListKeepsEveryItem)
{
    struct Case
    {
        const char* text;
        char separator;
        std::vector<std::string> expected;
    };
    // A text with n separators gives n + 1 items, so the two semicolons in the first row give
    // three items, the last one empty. The empty text is the exception and gives no items at all.
    const Case cases[] = {
        {"c:\\acc;d:\\data\\;", ';', {"c:\\acc", "d:\\data\\", ""}},
        {"", ';', {}},
        {";", ';', {"", ""}},
        {";;a", ';', {"", "", "a"}},
        {"/srv/acc", ';', {"/srv/acc"}},
        {"3.0.22.0", '.', {"3", "0", "22", "0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitList(c.text, c.separator), c.expected) << '"' << c.text << '"';
    }
}

TEST(Paths, UpperForMatch)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // These rows catch shortcuts. "ÿ" has its capital far outside its own block, both small sigmas
    // share one capital and so match each other, and "÷" lies exactly 32 code points above "×",
    // the same distance as between many small letters and their capitals, yet neither is a letter.
    // Trailing blanks are kept.
    const Case cases[] = {
        {"firma19.p", "FIRMA19.P"},
        {"čšžćđ", "ČŠŽĆĐ"},
        {"öäüéàÿ", "ÖÄÜÉÀŸ"},
        {"łńőř", "ŁŃŐŘ"},
        {"ςσαβ", "ΣΣΑΒ"},
        {"ёжя", "ЁЖЯ"},
        {"SKUPNO    ", "SKUPNO    "},
        {"a_1.-$", "A_1.-$"},
        {"÷×", "÷×"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upperForMatch(c.text), c.expected) << c.text;
    }
    EXPECT_TRUE(equalsIgnoreCase("Firma19.p", "FIRMA19.P"));
    EXPECT_TRUE(equalsIgnoreCase("čebela.p", "ČEBELA.P"));
    EXPECT_FALSE(equalsIgnoreCase("FIRMA19.P", "FIRMA19.G"));
    // Only case is ignored, not the mark on the letter.
    EXPECT_FALSE(equalsIgnoreCase("cebela", "čebela"));
}

// The tree the disk tests share in shape but not in content: GoogleTest makes a new fixture object
// for each test, so a test may change or delete anything in it.
class PathsOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.makeFolder("firma19.p/Sub");
        folder.write("firma19.p/tovo.ini", "[Setup]\r\n");
        // The five bytes are what the file size and copy tests expect to find.
        folder.write("firma19.p/Sub/racn.dbf", "12345");
        folder.makeFolder("Both");
        // Without case sensitivity this would name the folder "Both" again. The top level
        // therefore has four entries here and three on Windows, and later counts build on these
        // numbers.
        if (kCaseSensitive) {
            folder.makeFolder("BOTH");
        }
        folder.write("FILE.P", "");
    }
    TempFolder folder;
};

// On Windows the file system itself matches names without regard to case.
#ifndef _WIN32
TEST_F(PathsOnDisk, ResolvesNamesWithoutRegardToCase)
{
    struct Case
    {
        std::string asked;
        std::string expected;
    };
    const std::string base = folder.path();
    // Repeated separators shrink to one, and a closing one is kept. For "both" neither folder
    // matches exactly, and "BOTH" wins because "O" (0x4F) sorts before "o" (0x6F). When the last
    // name has no match, the whole path comes back as asked, including the FIRMA19.P that could
    // have been matched.
    const Case cases[] = {
        {base + "FIRMA19.P/TOVO.INI", base + "firma19.p/tovo.ini"},
        {base + "FIRMA19.P/SUB/RACN.DBF", base + "firma19.p/Sub/racn.dbf"},
        {base + "FIRMA19.P/", base + "firma19.p/"},
        {base + "FIRMA19.P//SUB//", base + "firma19.p/Sub/"},
        {base + "firma19.p/tovo.ini", base + "firma19.p/tovo.ini"},
        {base + "Both", base + "Both"}, // the exact name wins
        {base + "BOTH", base + "BOTH"},
        {base + "both", base + "BOTH"}, // otherwise the first in byte order
        {base + "FIRMA19.P/NIC.INI", base + "FIRMA19.P/NIC.INI"}, // no match: as asked
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolvePath(c.asked), c.expected) << c.asked;
    }
    // For a path about to be made, the part that exists takes its spelling from the disk and the
    // rest stays as asked, so no second FIRMA19.P appears beside firma19.p.
    EXPECT_EQ(resolveForCreate(base + "FIRMA19.P/NOVA/racn.dbf"), base + "firma19.p/NOVA/racn.dbf");
}
#endif

TEST_F(PathsOnDisk, ExistenceTellsFilesFromFolders)
{
    struct Case
    {
        const char* name;
        bool file;
        bool folder;
    };
    // A closing separator does not stop a folder from being found. The last row goes on below a
    // file, which is neither a file nor a folder.
    const Case cases[] = {
        {"FIRMA19.P/TOVO.INI", true, false}, {"FIRMA19.P", false, true},
        {"firma19.p/", false, true},         {"file.p", true, false},
        {"FIRMA20.P", false, false},         {"FIRMA19.P/TOVO.INI/X", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileExists(folder / c.name), c.file) << c.name;
        EXPECT_EQ(folderExists(folder / c.name), c.folder) << c.name;
    }
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(folderExists(""));
    EXPECT_EQ(fileSize(folder / "FIRMA19.P/SUB/RACN.DBF"), 5);
    // A folder and a missing file give -1, which cannot be mistaken for the size of an empty file.
    EXPECT_EQ(fileSize(folder / "FIRMA19.P"), -1);
    EXPECT_EQ(fileSize(folder / "none"), -1);
}

TEST_F(PathsOnDisk, ListsEntriesWithTheirKind)
{
    folder.makeFolder(".HIDDEN.P");
    folder.write(".skrita", "");
    auto entries = listFolder(folder.path());
    // Sorted by bytes, so that the comparison does not depend on the order in which the system
    // lists the entries. The expected rows below must be kept in the same order: the dot first,
    // then capitals, then small letters.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    struct Expected
    {
        const char* name;
        bool isFolder;
        bool isHidden;
    };
    std::vector<Expected> expected = {{".HIDDEN.P", true, dotNameHidden(folder / ".HIDDEN.P")},
                                      {".skrita", false, dotNameHidden(folder / ".skrita")},
                                      {"BOTH", true, false},
                                      {"Both", true, false},
                                      {"FILE.P", false, false},
                                      {"firma19.p", true, false}};
    if (!kCaseSensitive) {
        // Index 2 is the row "BOTH", the folder that SetUp does not make on Windows. A row added
        // before it would shift this index.
        expected.erase(expected.begin() + 2);
    }
    // The loop uses one index for both lists, so different lengths have to end the test first.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].isFolder, expected[i].isFolder) << expected[i].name;
        EXPECT_EQ(entries[i].isHidden, expected[i].isHidden) << expected[i].name;
        EXPECT_FALSE(entries[i].isSystem) << expected[i].name;
    }
    EXPECT_TRUE(listFolder(folder / "none").empty());
    EXPECT_TRUE(listFolder("").empty());
    // Only tovo.ini and Sub are counted: the file inside Sub is not listed, nor are "." and "..".
    EXPECT_EQ(listFolder(folder / "FIRMA19.P").size(), 2u);
}

TEST_F(PathsOnDisk, CreatesFolders)
{
    const Status empty = createFolders("");
    EXPECT_FALSE(empty.ok());
    EXPECT_EQ(empty.message(), "Unable to create directory");

    ASSERT_TRUE(createFolders(folder / "PRENOS/A/B").ok());
    EXPECT_TRUE(folderExists(folder / "PRENOS/A/B"));
    EXPECT_TRUE(createFolders(folder / "PRENOS/A/B/").ok()); // already there
    // An existing folder of another case is used rather than a second one made.
    ASSERT_TRUE(createFolders(folder / "FIRMA19.P/TEMP").ok());
    EXPECT_TRUE(folderExists(folder / "firma19.p/TEMP"));
    // SetUp's four folders and files plus PRENOS make five, or four on Windows. A second FIRMA19.P
    // would make one more.
    EXPECT_EQ(listFolder(folder.path()).size(), kCaseSensitive ? 5u : 4u);

    const Status blocked = createFolders(folder / "FILE.P/X");
    EXPECT_FALSE(blocked.ok());
    // The slash binds tighter than the plus, so each folder path is joined before the text is put
    // together. The message names both the path asked for and the file that stands in its way.
    EXPECT_EQ(blocked.message(), "Mape " + folder / "FILE.P/X" + " ni mogoče ustvariti: " +
                                     folder / "FILE.P" + " je datoteka.");
}

TEST_F(PathsOnDisk, DeletesFilesAndTrees)
{
    EXPECT_FALSE(deleteFile(folder / "FIRMA19.P")); // a folder is no file
    EXPECT_FALSE(deleteFile(folder / "nothing.txt"));
    EXPECT_TRUE(deleteFile(folder / "FIRMA19.P/TOVO.INI"));
    EXPECT_FALSE(fileExists(folder / "firma19.p/tovo.ini"));

    // A link inside the tree goes, what it points to stays.
    TempFolder outside;
    outside.write("keep.dbf", "x");
#ifndef _WIN32
    // deleteTree must remove the link as an entry. Going into it would delete keep.dbf in the
    // other folder.
    ASSERT_EQ(symlink(outside.path().c_str(), (folder / "firma19.p/Sub/link").c_str()), 0);
#endif
    EXPECT_TRUE(deleteTree(folder / "FIRMA19.P"));
    EXPECT_FALSE(folderExists(folder / "firma19.p"));
    EXPECT_TRUE(fileExists(outside / "keep.dbf"));
    EXPECT_TRUE(deleteTree(folder / "FIRMA19.P")); // nothing left to stay

    // These calls name the real root of the machine that runs the tests, so the refusal has to
    // come before anything is removed.
    EXPECT_FALSE(deleteTree(""));
    EXPECT_FALSE(deleteTree("/"));
    EXPECT_FALSE(deleteTree("//"));
    EXPECT_TRUE(folderExists(folder / "BOTH"));
}

#ifndef _WIN32
// A work folder is emptied, never what a link in it or in its place points to.
TEST(Paths, EmptyingAFolderKeepsItAndFollowsNoLink)
{
    TempFolder outside;
    outside.write("tuje.dbf", "tuji podatki");
    TempFolder folder;
    folder.makeFolder("TEMP/sub");
    folder.write("TEMP/racn.dbf", "x");
    folder.write("TEMP/sub/popa.dbf", "y");
    folder.write("TEMP/.skrita", "z");
    // One link to a folder and one to a file: both must go from TEMP while tuje.dbf keeps its
    // bytes.
    ASSERT_EQ(::symlink(outside.path().c_str(), (folder / "TEMP/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "tuje.dbf").c_str(), (folder / "TEMP/stro.dbf").c_str()), 0);
    EXPECT_TRUE(emptyFolder(folder / "TEMP/"));
    EXPECT_TRUE(folderExists(folder / "TEMP"));
    // listFolder reports names with a leading dot too, so this also covers .skrita.
    EXPECT_TRUE(listFolder(folder / "TEMP").empty());
    EXPECT_EQ(outside.read("tuje.dbf"), "tuji podatki");

    struct Case
    {
        const char* name;
        std::string path;
        bool emptied;
    };
    ASSERT_EQ(::symlink(outside.path().c_str(), (folder / "LINKED").c_str()), 0);
    folder.write("file", "f");
    // A missing folder counts as emptied, as there is nothing to remove. The closing separator on
    // LINKED matters: POSIX follows a link when the path ends in a slash, so a check made on the
    // path as given would see the folder behind the link.
    const Case cases[] = {{"nothing there", folder / "MISSING/", true},
                          {"a link in the folder's place", folder / "LINKED/", false},
                          {"a file in the folder's place", folder / "file", false},
                          {"no path", "", false},
                          {"the root", "/", false}};
    for (const Case& c : cases)
        EXPECT_EQ(emptyFolder(c.path), c.emptied) << c.name;
    EXPECT_EQ(outside.read("tuje.dbf"), "tuji podatki");
    EXPECT_EQ(folder.read("file"), "f");
}

// Every way the programs write a file refuses a link in the file's place, and what the link
// points to keeps every byte.
TEST(Paths, NoWriteGoesThroughALinkInTheFilesPlace)
{
    TempFolder outside;
    TempFolder folder;
    folder.write("source.dbf", "nova vsebina");
    // Each way of writing is wrapped in a function from a path to a Status, so that calls with
    // different arguments and results can share one table.
    struct Case
    {
        const char* name;
        std::function<Status(const std::string& path)> write;
    };
    const Case cases[] = {
        {"atomic replacement",
         [](const std::string& path) { return writeFileAtomically(path, "[Setup]\r\n"); }},
        {"a copy",
         [&folder](const std::string& path) {
             return copyFileReplace(folder / "source.dbf", path) ? Status()
                                                                 : Status::error("not copied");
         }},
        {"the locked append",
         [](const std::string& path) {
             return appendLocked(path, "{}\n", std::chrono::milliseconds(0));
         }},
        {"a lock file",
         [](const std::string& path) {
             // take returns a result that holds the lock, so only its status is passed on.
             auto lock = FileLock::take(path, std::chrono::milliseconds(0));
             return lock.ok() ? Status() : lock.status();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, so that damage done by one way of writing is not blamed on
        // the next.
        outside.write("tuje.ini", "tuji podatki");
        const std::string place = folder / "tovo.ini";
        ::unlink(place.c_str());
        ASSERT_EQ(::symlink((outside / "tuje.ini").c_str(), place.c_str()), 0);
        EXPECT_FALSE(c.write(place).ok());
        EXPECT_EQ(outside.read("tuje.ini"), "tuji podatki");
        struct stat st;
        // lstat describes the link itself, where stat would describe the file it points to and
        // hide whether the link was replaced.
        ASSERT_EQ(::lstat(place.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left for someone to look at";
    }
}
#endif

TEST_F(PathsOnDisk, CopyReplacesWholeOrNotAtAll)
{
    ASSERT_TRUE(copyFileReplace(folder / "FIRMA19.P/SUB/RACN.DBF", folder / "copy.dbf").ok());
    EXPECT_EQ(folder.read("copy.dbf"), "12345");
    // The old content is longer than the five new bytes, so a copy written over it without cutting
    // the file would leave a visible remainder.
    folder.write("copy.dbf", "older and longer content");
    // Asked for as COPY.DBF, the copy must replace copy.dbf and not appear beside it. The final
    // count of entries depends on this too.
    ASSERT_TRUE(copyFileReplace(folder / "FIRMA19.P/SUB/RACN.DBF", folder / "COPY.DBF").ok());
    EXPECT_EQ(folder.read("copy.dbf"), "12345");

    folder.write("target.dbf", "old");
    // On POSIX a rename over a read-only file succeeds when the folder may be written, so the
    // refusal expected below has to come from the file's own mode.
    ASSERT_EQ(chmod((folder / "target.dbf").c_str(), 0444), 0);
    const struct
    {
        const char* what;
        std::string from, to;
        Status::Kind kind;
    } failures[] = {
        {"missing source", folder / "missing.dbf", folder / "target.dbf", Status::Kind::NotFound},
        {"source is a folder", folder / "FIRMA19.P", folder / "target.dbf", Status::Kind::Io},
        {"read-only target", folder / "FIRMA19.P/SUB/RACN.DBF", folder / "target.dbf",
         Status::Kind::Io},
        {"missing target folder", folder / "FIRMA19.P/SUB/RACN.DBF", folder / "none/x.dbf",
         Status::Kind::NotFound},
    };
    for (const auto& c : failures) {
        const Status s = copyFileReplace(c.from, c.to);
        EXPECT_EQ(s.kind(), c.kind) << c.what << ": " << s.message();
        // The clerk's text names the file; the system's words are kept apart.
        EXPECT_NE(s.message().find(c.from), std::string::npos) << c.what << ": " << s.message();
        // An empty detail would be "found" in any message and fail the next check with a
        // misleading cause, so it is tested by itself first.
        EXPECT_FALSE(s.detail().empty()) << c.what;
        EXPECT_EQ(s.message().find(s.detail()), std::string::npos) << c.what;
        EXPECT_EQ(folder.read("target.dbf"), "old") << c.what;
    }
    // SetUp's entries plus copy.dbf and target.dbf. Neither the successful copies nor the failed
    // ones may add to them.
    EXPECT_EQ(listFolder(folder.path()).size(),
              kCaseSensitive ? 6u : 5u); // no temporary files left
}

TEST_F(PathsOnDisk, AtomicWriteGivesTheCauseApart)
{
    std::string reason;
    ASSERT_TRUE(writeFileAtomically(folder / "new.ini", "[Setup]\r\n", reason).ok());
    EXPECT_EQ(folder.read("new.ini"), "[Setup]\r\n");
    // A successful write must leave the reason empty, so callers can show it without looking at
    // the status first.
    EXPECT_TRUE(reason.empty()) << reason;

    folder.write("locked.ini", "old");
    ASSERT_EQ(chmod((folder / "locked.ini").c_str(), 0444), 0);
    const std::string missingFolder = folder / "none/x.ini";
    const struct
    {
        std::string path;
        const char* reason;
        Status::Kind kind;
    } cases[] = {
        {missingFolder, "datoteka ali mapa ne obstaja", Status::Kind::NotFound},
        {folder / "locked.ini", "dostop ni dovoljen", Status::Kind::Io},
#ifdef _WIN32
        {folder / "FIRMA19.P", "na tem mestu je mapa namesto datoteke ali datoteka namesto mape",
         Status::Kind::Io},
#else
        {folder / "FIRMA19.P", "na tem mestu je mapa, ne datoteka", Status::Kind::Io},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that the text of the case before cannot stand in for a reason that was not
        // set.
        reason.clear();
        const Status status = writeFileAtomically(c.path, "new", reason);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(status.kind(), c.kind);
        // rfind with position 0 looks only at the start of the message, so this checks a prefix.
        EXPECT_EQ(status.message().rfind("Datoteke ", 0), 0u) << status.message();
        const std::string tail = " ni mogoče zapisati: " + reason + ".";
        // The subtraction below is unsigned: for a message shorter than the tail it would wrap
        // round and substr would throw, so the test ends here instead.
        ASSERT_GE(status.message().size(), tail.size());
        EXPECT_EQ(status.message().substr(status.message().size() - tail.size()), tail);
        EXPECT_FALSE(status.detail().empty());
    }
#ifndef _WIN32
    // The overload without a reason must give the same detail, which is the system's own text for
    // the error.
    EXPECT_EQ(writeFileAtomically(missingFolder, "new").detail(), std::strerror(ENOENT));
#endif
    EXPECT_EQ(folder.read("locked.ini"), "old");
}

TEST(Paths, ProgramFolderHoldsTheRunningProgram)
{
    const std::string program = programFolder();
    // back() on an empty string is undefined, so an empty answer has to end the test here.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), kPathSeparator);
    EXPECT_TRUE(fileExists(program + kTestProgram));
}

TEST(Paths, CanCreateFilesInAFolderThatTakesThemAndLeavesNoProbe)
{
    TempFolder folder;
    folder.makeFolder("program");
    EXPECT_TRUE(canCreateFilesIn(folder / "program"));
    // canCreateFilesIn may have to make a file to find out, and nothing of it may remain.
    EXPECT_TRUE(listFolder(folder / "program").empty());
    EXPECT_FALSE(canCreateFilesIn(folder / "missing"));
#ifndef _WIN32
    ReadOnlyFolder readOnly(folder / "program");
    // If the folder still took new files, the check below would fail for a cause outside
    // canCreateFilesIn, so the test stops here with its own message.
    ASSERT_TRUE(readOnly.refusesNewFiles()) << "the test cannot make a read-only folder here";
    EXPECT_FALSE(canCreateFilesIn(folder / "program"));
#endif
}

TEST(Paths, UserDataRootIsAnAbsoluteFolderWithASeparator)
{
    const std::string root = userDataRoot();
    ASSERT_FALSE(root.empty());
    // Callers append names directly to the root, as ProgramFolderHoldsTheRunningProgram does with
    // its folder, so the separator belongs to the result.
    EXPECT_EQ(root.back(), kPathSeparator);
#ifndef _WIN32
    EXPECT_EQ(root.front(), '/');
#endif
}

#ifndef _WIN32
TEST(Paths, UserDataRootFollowsTheStateHomeWhenItIsAnAbsolutePath)
{
    const char* before = std::getenv("XDG_STATE_HOME");
    // Copied because setenv may make the pointer from getenv invalid. Afterwards "before" serves
    // only to tell whether the variable was set.
    const std::string kept = before ? before : "";
    struct Case
    {
        const char* stateHome;
        std::string expected;
    };
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ASSERT_FALSE(home.empty());
    // Only an absolute value is used, with or without a closing slash. A relative or empty one
    // falls back to .local/state in the home folder.
    const Case cases[] = {{"/srv/state", "/srv/state/"},
                          {"/srv/state/", "/srv/state/"},
                          {"relative/state", addBackslash(home) + ".local/state/"},
                          {"", addBackslash(home) + ".local/state/"}};
    for (const Case& c : cases) {
        ::setenv("XDG_STATE_HOME", c.stateHome, 1);
        // The answer must follow the variable at each call, so one kept from the first call would
        // fail the third row. EXPECT lets the loop run on to the lines that restore the variable.
        EXPECT_EQ(userDataRoot(), c.expected) << c.stateHome;
    }
    // An unset variable and an empty one are different states for other code, so the one found at
    // the start is the one put back.
    if (before)
        ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TEST(Paths, APrivateFolderIsMadeForTheUserAloneAndAnOpenOneOrALinkIsRefused)
{
    TempFolder folder;
    // Neither "state" nor "tovo" exists yet, so the folder above has to be made too.
    const std::string made = folder / "state/tovo";
    ASSERT_TRUE(makePrivateFolder(made + "/").ok());
    struct stat st;
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky, so 0700 also means that none of those three is set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(makePrivateFolder(made).ok()) << "an own folder is used again";

    folder.makeFolder("elsewhere");
    folder.makeFolder("open");
    // Set with chmod because the process's umask would take bits away from a mode given when the
    // folder is made.
    ASSERT_EQ(::chmod((folder / "open").c_str(), 0777), 0);
    ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "link").c_str()), 0);
    folder.write("file", "x");
    struct Case
    {
        std::string path;
        const char* told;
    };
    // Each row has the words the message must contain. The link and the file share one, and the
    // relative path is refused because it would depend on the current folder.
    const Case refused[] = {{folder / "link", "povezava"},
                            {folder / "file", "povezava"},
                            {folder / "open", "drugi uporabniki"},
                            {"relative/tovo", "cela pot"}};
    for (const Case& c : refused) {
        const Status status = makePrivateFolder(c.path);
        EXPECT_FALSE(status.ok()) << c.path;
        EXPECT_NE(status.message().find(c.told), std::string::npos) << status.message();
    }
    EXPECT_TRUE(listFolder(folder / "elsewhere").empty()) << "nothing made through the link";
    ASSERT_EQ(::lstat((folder / "open").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u) << "a refused folder is left as it is";
}
#endif

TEST(Environment, ReadsTheWholeValue)
{
    // Long enough to show a reader that cuts values at a small fixed buffer.
    const std::string longValue(5000, 'r');
    struct Case
    {
        const char* value; // nullptr: not set
        std::string expected;
    };
    // An unset variable and an empty one read the same, so a caller of readEnvironment cannot tell
    // them apart.
    const Case cases[] = {{nullptr, ""},
                          {"", ""},
                          {"d", "d"},
                          {"C:\\ACC;D:\\X;", "C:\\ACC;D:\\X;"},
                          {longValue.c_str(), longValue}};
    for (const Case& c : cases) {
        setVariable("TOVO_TEST_VARIABLE", c.value);
        EXPECT_EQ(readEnvironment("TOVO_TEST_VARIABLE"), c.expected);
    }
    // Removed so that tests run later in this process do not see the last long value.
    setVariable("TOVO_TEST_VARIABLE", nullptr);
}

} // namespace

namespace {

// windowsDriveRoot works on the text alone, so its table runs on every system. The drive letter
// keeps its case and slashes become backslashes. A network path has a root only when it names both
// server and share: "//streznik/skupno" gives one, "\\streznik" does not. A path without a drive,
// even one that starts with a backslash, gives an empty string.
TEST(DriveRoot, BrowsingStartsAtTheRootOfThePathsOwnDrive)
{
    const struct
    {
        const char* path;
        const char* root;
    } cases[] = {
        {"D:\\KARVEN\\PRENOS\\NI", "D:\\"},
        {"e:/izvoz", "e:\\"},
        {"F:", "F:\\"},
        {"g:relativno", "g:\\"},
        {"\\\\streznik\\skupno\\prenos", "\\\\streznik\\skupno\\"},
        {"//streznik/skupno", "\\\\streznik\\skupno\\"},
        {"\\\\streznik", ""},
        {"\\\\streznik\\", ""},
        {"\\KARVEN\\PRENOS", ""},
        {"PRENOS", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::windowsDriveRoot(c.path), c.root) << c.path;
    }
#ifndef _WIN32
    // Elsewhere there is one root for every path.
    EXPECT_EQ(platform::browseRootFor("/tmp/ni/tega"), "/");
    // A Windows path gets the same single root here, since a drive letter means nothing on this
    // system.
    EXPECT_EQ(platform::browseRootFor("D:\\KARVEN"), "/");
#else
    EXPECT_EQ(platform::browseRootFor("Q:\\NI\\TEGA"), "Q:\\");
#endif
}

} // namespace
