#pragma once
// The file steps of an upgrade of the installed program, journalled so that a power cut or
// a killed process leaves the program folder with exactly the old or exactly the new files
// once the program has started again.
//
// The new files wait in the staging folder `tovo-nadgradnja/new/` of the program folder,
// already checked against the signed update information. Before the first rename the plan
// goes to the journal `tovo-nadgradnja/journal.txt`, flushed to disk: every file with its
// signed size and SHA-256, whether an installed file of its name was there, the direction
// (forward, or back when undoing) and which step is next. Then, file by file: the old file
// is kept in `tovo-nadgradnja/old/` (the first step of a file that was there) and the new
// one renamed into its place (the second); the journal is updated after each step. A step
// that fails undoes every earlier one. Once all are done, the journal is removed: that
// removal is the moment the new version is installed.
//
// A journal found at the next start (recoverReplacement) is completed when every new file
// is still there (staged, or already in place) and checks out against its signed size and
// SHA-256, and undone otherwise. The state of each file is read from the folder itself, so
// that it does not matter whether the process died before or after noting its last step.
//
// The journal names files only; the installed, staged and kept paths follow from the name
// (NAME, tovo-nadgradnja/new/NAME, tovo-nadgradnja/old/NAME), so that a damaged journal can
// never point a rename outside the program folder. Free of Qt: the Windows build tests it.

#include "platform/Status.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovo {

// The staging folder of an upgrade in the program folder; no update file may take its name.
inline constexpr char kUpdateStagingFolder[] = "tovo-nadgradnja";

struct ReplacedFile
{
    std::string name;     // plain file name in the program folder
    int64_t size = 0;     // bytes of the new file, as signed
    std::string sha256;   // SHA-256 of the new file as signed, 64 hex digits
    bool existed = false; // an installed file of that name was there (set by the plan)
};

struct ReplacementJournal
{
    bool back = false; // undoing
    int next = 0;      // the step that comes next (steps done so far)
    std::vector<ReplacedFile> files;

    // The journal's text, and the journal of a text; nothing when the text is not one.
    std::string text() const;
    static std::optional<ReplacementJournal> read(std::string_view text);
};

// Where the pieces of a replacement lie, for `programFolder` (with a trailing separator).
// How long a replacement or a recovery waits for another copy of the program doing either:
// far longer than replacing a few files takes.
inline constexpr std::chrono::milliseconds kReplacementLockWait{30000};

struct ReplacementPaths
{
    explicit ReplacementPaths(std::string programFolder);
    std::string installed(const std::string& name) const { return m_program + name; }
    std::string staged(const std::string& name) const { return m_staging + "new/" + name; }
    std::string kept(const std::string& name) const { return m_staging + "old/" + name; }
    const std::string& staging() const { return m_staging; } // with a trailing "/"
    std::string journal() const { return m_staging + "journal.txt"; }
    // Held while files are replaced or a journal is recovered, so that a second copy of the
    // program starting meanwhile waits instead of undoing the first one's work. Beside the
    // staging folder, which the end of a replacement removes.
    std::string lock() const { return m_staging.substr(0, m_staging.size() - 1) + ".lock"; }

private:
    std::string m_program;
    std::string m_staging;
};

// True when the new file at `path` has the size and SHA-256 that `file` gives.
using NewFileCheck = std::function<bool(const std::string& path, const ReplacedFile& file)>;

class FileReplacement
{
public:
    // `files` are staged in `programFolder`'s staging folder.
    FileReplacement(std::string programFolder, std::vector<ReplacedFile> files);

    // Plans, journals and performs the replacement. On success the new files are in place,
    // the old ones kept, and the journal is gone. A failed step undoes every earlier one;
    // the failed Status names the file (Slovenian). When the undoing itself fails, the
    // journal stays for the next start, and the message says so.
    platform::Status run();

    // Puts the old files back after a successful run (the new program could not be
    // started), journalled as the run is.
    platform::Status undo();

    // Steps of the plan (made by run()): two for a file that was installed, one for a new
    // file.
    int stepCount() const;

    // Called after the journal is written (0) and after each step with the number of steps
    // done; a test stops the process here.
    std::function<void(int stepsDone)> afterStep;
    // How long run() and undo() wait for another copy that replaces or recovers.
    std::chrono::milliseconds lockWait = kReplacementLockWait;

private:
    platform::Status writeJournal(bool back, int next);
    platform::Status undoFrom(int next, const std::string& failedName);

    ReplacementPaths m_paths;
    std::vector<ReplacedFile> m_files;
};

// What the start of the program did with a journal left behind.
enum class RecoveryOutcome
{
    None,      // no journal: nothing was interrupted
    Completed, // the new files are in place
    Undone,    // the old files are back
    Failed,    // neither could be done; the journal stays for the next start
};
// Waits at most `lockWait` for a copy of the program that replaces files or recovers at the
// same time, and is Failed when it does not finish by then.
RecoveryOutcome recoverReplacement(const std::string& programFolder, const NewFileCheck& check,
                                   std::chrono::milliseconds lockWait = kReplacementLockWait);

// Removes the staging folder (the kept old files) of `programFolder`, trying `attempts`
// times with `pause` between: a program file that is still running cannot be deleted on
// Windows until that program has ended. A folder with a journal is left for recovery.
// True when nothing of it is left.
bool removeKeptFiles(const std::string& programFolder, int attempts,
                     std::chrono::milliseconds pause);

} // namespace tovo
