// The system's error codes in the operator's words: the cause, the kind, and the system's own
// text kept apart as the detail.
#include "platform/LockedAppend.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include "support_tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

using namespace platform;
using Kind = Status::Kind;

namespace {

// Words of the system's English texts that must never reach a message box.
void expectNoSystemWords(const std::string& text)
{
    // A case-sensitive substring search, so a listed word is also caught inside a longer one, and
    // a caller should pass only the text it wants judged, not a path that may contain such a word.
    for (const char* word : {"Unable", "No such", "denied", "space", "device", "Permission",
                             "directory", "file", "error"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
}

// One row per errno value. The phrase is compared whole and carries no full stop, because
// systemFailure puts that at the end of the finished sentence.
struct ErrnoCase
{
    int code;
    const char* phrase;
    Kind kind;
};

// Several codes may share a phrase and a kind. EAGAIN and EWOULDBLOCK are the same number on many
// systems, which only repeats a check here. ENOMEM is the one row of kind Failed.
const ErrnoCase kErrnoCases[] = {
    {ENOSPC, "na disku ni dovolj prostora", Kind::NoSpace},
#ifdef EDQUOT
    {EDQUOT, "na disku ni dovolj prostora", Kind::NoSpace},
#endif
    {ENOENT, "datoteka ali mapa ne obstaja", Kind::NotFound},
    {EACCES, "dostop ni dovoljen", Kind::Io},
    {EPERM, "dostop ni dovoljen", Kind::Io},
    {EROFS, "disk je zaščiten pred pisanjem", Kind::Io},
    {EAGAIN, "datoteko uporablja drug program", Kind::Busy},
    {EWOULDBLOCK, "datoteko uporablja drug program", Kind::Busy},
    {EBUSY, "datoteko uporablja drug program", Kind::Busy},
    {ENOTDIR, "del poti ni mapa, ampak datoteka", Kind::Io},
    {EISDIR, "na tem mestu je mapa, ne datoteka", Kind::Io},
    {EEXIST, "datoteka s tem imenom že obstaja", Kind::Io},
    {ENAMETOOLONG, "ime ali pot je predolga", Kind::Io},
    {EMFILE, "odprtih je preveč datotek", Kind::Io},
    {ENOMEM, "zmanjkalo je pomnilnika", Kind::Failed},
    {EIO, "disk je javil napako pri branju ali pisanju", Kind::Io},
    {EXDEV, "datoteke ni mogoče premakniti na drug disk", Kind::Io},
};

} // namespace

TEST(SystemCause, TellsEachErrnoInTheOperatorsWordsWithItsKind)
{
    for (const ErrnoCase& c : kErrnoCases) {
        // The checks below do not end the loop when they fail, so the trace tells which errno a
        // failure belongs to.
        SCOPED_TRACE(c.code);
        const SystemCause cause = systemCause(c.code);
        EXPECT_EQ(cause.phrase, c.phrase);
        EXPECT_EQ(cause.kind, c.kind);
        // Compared with strerror itself rather than a fixed text, since its wording differs
        // between systems.
        EXPECT_EQ(cause.detail, std::strerror(c.code));
        expectNoSystemWords(cause.phrase);
    }
    // A code without a phrase of its own is told by its number, never by the system's text.
    const SystemCause other = systemCause(EDOM);
    // With EDOM equal to 33, the phrase is "sistemska napaka št. 33".
    EXPECT_EQ(other.phrase, "sistemska napaka št. " + std::to_string(EDOM));
    EXPECT_EQ(other.kind, Kind::Io);
    EXPECT_EQ(other.detail, std::strerror(EDOM));
}

TEST(SystemCause, FailureNamesWhatFailedAndKeepsTheSystemsTextApart)
{
    // The first argument is the start of a sentence without closing punctuation. systemFailure
    // adds ": ", the phrase for the code and a full stop.
    const Status status = systemFailure("Arhivske datoteke D:\\KARVEN\\PRENOS\\FIRMA.zip ni mogoče "
                                        "zapisati",
                                        ENOSPC);
    EXPECT_EQ(status.message(), "Arhivske datoteke D:\\KARVEN\\PRENOS\\FIRMA.zip ni mogoče "
                                "zapisati: na disku ni dovolj prostora.");
    EXPECT_TRUE(status.isNoSpace());
    EXPECT_EQ(status.detail(), std::strerror(ENOSPC));
}

#ifdef _WIN32
// Windows codes are numbered apart from errno: 5 is ERROR_ACCESS_DENIED here but EIO there, so
// windowsCause and systemCause cannot stand in for each other.
TEST(SystemCause, TellsEachWindowsCodeInTheOperatorsWordsWithItsKind)
{
    const struct
    {
        unsigned long code;
        const char* phrase;
        Kind kind;
    } cases[] = {
        {ERROR_DISK_FULL, "na disku ni dovolj prostora", Kind::NoSpace},
        {ERROR_HANDLE_DISK_FULL, "na disku ni dovolj prostora", Kind::NoSpace},
        {ERROR_FILE_NOT_FOUND, "datoteka ali mapa ne obstaja", Kind::NotFound},
        {ERROR_PATH_NOT_FOUND, "datoteka ali mapa ne obstaja", Kind::NotFound},
        {ERROR_ACCESS_DENIED, "dostop ni dovoljen", Kind::Io},
        {ERROR_SHARING_VIOLATION, "datoteko uporablja drug program", Kind::Busy},
        {ERROR_LOCK_VIOLATION, "datoteko uporablja drug program", Kind::Busy},
        {ERROR_WRITE_PROTECT, "disk je zaščiten pred pisanjem", Kind::Io},
        {ERROR_ALREADY_EXISTS, "datoteka s tem imenom že obstaja", Kind::Io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const SystemCause cause = windowsCause(c.code);
        EXPECT_EQ(cause.phrase, c.phrase);
        EXPECT_EQ(cause.kind, c.kind);
        // Only its presence is checked, because the system's text depends on the language of
        // Windows.
        EXPECT_FALSE(cause.detail.empty());
    }
}
#else
// Real files whose failure the system itself reports: a file where a folder is expected, a
// device that is always full, a file that cannot be read.
TEST(SystemCause, RealFailuresReachTheOperatorInSlovenianWithTheSystemsTextAsDetail)
{
    // Declared before the table, since the calls in the table's initialiser already read below
    // this folder. All four statuses exist before the loop starts.
    const TempFolder folder;
    folder.write("PRENOS", "a file, not a folder");
    const struct
    {
        const char* name;
        Status status;
        const char* message;
        Kind kind;
        // The errno the system should report. The expected phrase and detail are both derived from
        // it.
        int code;
    } cases[] = {
        {"a folder below a file", readFile(folder / "PRENOS/TOVO.INI").status(),
         "ni mogoče prebrati: ", Kind::Io, ENOTDIR},
        {"a missing file", readFile(folder / "TOVO.INI").status(),
         "ni mogoče prebrati: ", Kind::NotFound, ENOENT},
        {"a full disk", appendLocked("/dev/full", "{}\n", std::chrono::milliseconds(0)),
         "ni mogoče zapisati: ", Kind::NoSpace, ENOSPC},
        {"a read that the system refuses", readFile("/proc/self/mem").status(),
         "ni mogoče prebrati: ", Kind::Io, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.status.ok());
        const std::string& message = c.status.message();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "begins with" check.
        EXPECT_EQ(message.rfind("Datoteke ", 0), 0u) << message;
        // The path before this fragment is left out, as the temporary folder varies. For the
        // missing file the fragment is "ni mogoče prebrati: datoteka ali mapa ne obstaja."
        EXPECT_NE(message.find(std::string(c.message) + systemCause(c.code).phrase + "."),
                  std::string::npos)
            << message;
        EXPECT_EQ(c.status.kind(), c.kind);
        EXPECT_EQ(c.status.detail(), std::strerror(c.code));
        // Only the part from the first ": " on is judged, because the path before it may contain
        // one of the listed words.
        expectNoSystemWords(message.substr(message.find(": ")));
    }
}
#endif
