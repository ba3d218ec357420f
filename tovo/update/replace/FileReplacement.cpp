/*
 * Swaps a set of staged files into the program folder and can turn the swap round at whatever step
 * it stopped. FileReplacement::run() takes the lock, records which names are already installed,
 * writes the journal and then renames file by file; undoFrom() and undo() go back through
 * undoFiles(). recoverReplacement() is the entry for a later start: it parses the journal text
 * with ReplacementJournal::read() and either finishes the renames or undoes them, judging by which
 * files exist. ReplacementPaths gives them the same paths, and the lock file keeps two processes
 * from working on one folder at once. removeKeptFiles() comes last, once no journal is left.
 */
#include "tovo/update/replace/FileReplacement.h"

#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/PlainName.h"
#include "tovo/update/replace/FileSteps.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace tovo {

namespace {

// read() compares the whole first line with this, so a journal that starts with any other text is
// refused and recovery ends as Failed.
const std::string kJournalMagic = "TOVO-JOURNAL 1";

// Both endings begin with a line break because they are appended to a message; undo() shows
// kNotUndone alone and cuts that first character off.
const std::string kUndone =
    "\rNadgradnja programa je preklicana, nameščeni program je ostal nespremenjen.";
const std::string kNotUndone =
    "\rPrejšnje različice programa ni bilo mogoče v celoti obnoviti; obnovljena bo ob "
    "naslednjem zagonu programa.";

bool isHex64(std::string_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The digits-only test keeps out a minus sign, which from_chars would accept. Eighteen digits
// always fit an int64_t; for the int step number from_chars itself reports the overflow, so
// "3000000000" is refused there.
template <class Number> bool readNumber(std::string_view text, Number& value)
{
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The results are views into `text`, which must outlive them. "a\nb" gives an empty list, not just
// "a".
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return {}; // every line ends with LF: a cut journal is no journal
        result.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return result;
}

// One installed file and one new file make 2 + 1 = 3 steps.
int stepsOf(const std::vector<ReplacedFile>& files)
{
    int steps = 0;
    for (const ReplacedFile& file : files)
        steps += file.existed ? 2 : 1;
    return steps;
}

// Puts the old files back, whatever step the replacement reached: a kept file goes back
// over the installed name; a file that was not there before is removed once its new copy
// has left the staging folder (while it is still staged, it never reached its place).
bool undoFiles(const ReplacementPaths& paths, const std::vector<ReplacedFile>& files)
{
    bool ok = true;
    // A file that cannot be put back does not end the loop: the others are still restored, and the
    // result only reports that something failed.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const std::string installed = paths.installed(it->name);
        // Without a kept file the first step never happened or was already undone, so there is
        // nothing to move. This lets the undoing be repeated after an interruption.
        if (it->existed) {
            if (filesteps::exists(paths.kept(it->name)) &&
                !filesteps::moveReplacing(paths.kept(it->name), installed))
                ok = false;
        } else if (!filesteps::exists(paths.staged(it->name)) && filesteps::exists(installed) &&
                   !filesteps::removeFile(installed)) {
            ok = false;
        }
    }
    return ok;
}

std::string withoutSeparator(std::string path)
{
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

} // namespace

// The order of lines and fields must match read(). The name stands last because it may contain
// blanks: "file 1 1200 <sha256> read me.txt" still splits correctly.
std::string ReplacementJournal::text() const
{
    std::string text = kJournalMagic + "\n";
    text += back ? "direction back\n" : "direction forward\n";
    text += "next " + std::to_string(next) + "\n";
    for (const ReplacedFile& file : files)
        text += "file " + std::string(file.existed ? "1" : "0") + " " + std::to_string(file.size) +
                " " + file.sha256 + " " + file.name + "\n";
    return text;
}

// One bad line rejects the whole journal; a partial list of files is never returned.
std::optional<ReplacementJournal> ReplacementJournal::read(std::string_view text)
{
    const std::vector<std::string_view> all = lines(text);
    // Three header lines and at least one file. The size is tested first, so all[0] is not touched
    // in an empty list.
    if (all.size() < 4 || all[0] != kJournalMagic)
        return std::nullopt;
    ReplacementJournal journal;
    if (all[1] == "direction back")
        journal.back = true;
    else if (all[1] != "direction forward")
        return std::nullopt;
    // The prefix test also guards substr(5), which would throw on a line shorter than five
    // characters.
    if (all[2].substr(0, 5) != "next " || !readNumber(all[2].substr(5), journal.next))
        return std::nullopt;
    for (size_t k = 3; k < all.size(); ++k) {
        // "file <0|1> <size> <sha256> <name>": the name is the rest of the line.
        std::string_view line = all[k];
        if (line.size() < 7 || line.substr(0, 5) != "file " || (line[5] != '0' && line[5] != '1') ||
            line[6] != ' ')
            return std::nullopt;
        ReplacedFile file;
        file.existed = line[5] == '1';
        line.remove_prefix(7);
        const size_t sizeEnd = line.find(' ');
        if (sizeEnd == std::string_view::npos || !readNumber(line.substr(0, sizeEnd), file.size))
            return std::nullopt;
        line.remove_prefix(sizeEnd + 1);
        // 64 digits, a blank and at least one character of the name make 66.
        if (line.size() < 66 || !isHex64(line.substr(0, 64)) || line[64] != ' ')
            return std::nullopt;
        file.sha256 = std::string(line.substr(0, 64));
        file.name = std::string(line.substr(65));
        // The staging folder's own name is refused in any case of letters, since a rename to it
        // would hit the folder that holds the journal and the kept files.
        if (!platform::isPlainName(file.name) ||
            platform::equalsIgnoreCase(file.name, kUpdateStagingFolder))
            return std::nullopt;
        journal.files.push_back(std::move(file));
    }
    // `next` may equal the step count: with three steps, 3 is what the journal holds between the
    // last rename and its removal.
    if (journal.next > stepsOf(journal.files))
        return std::nullopt;
    return journal;
}

// No separator is added, so the folder must bring its own: "/opt/app/" gives
// "/opt/app/tovo-nadgradnja/". m_staging is built from m_program, which therefore has to stay
// declared first.
ReplacementPaths::ReplacementPaths(std::string programFolder)
    : m_program(std::move(programFolder)), m_staging(m_program + kUpdateStagingFolder + "/")
{
}

FileReplacement::FileReplacement(std::string programFolder, std::vector<ReplacedFile> files)
    : m_paths(std::move(programFolder)), m_files(std::move(files))
{
}

int FileReplacement::stepCount() const
{
    return stepsOf(m_files);
}

// The whole journal is rewritten for each step, so a reader finds the previous state or the new
// one, not a mixture.
platform::Status FileReplacement::writeJournal(bool back, int next)
{
    ReplacementJournal journal;
    journal.back = back;
    journal.next = next;
    journal.files = m_files;
    return platform::writeFileAtomically(m_paths.journal(), journal.text());
}

platform::Status FileReplacement::run()
{
    const auto lock = platform::FileLock::take(m_paths.lock(), lockWait);
    if (!lock)
        return platform::Status::of(lock.status().kind(), lock.status().message() + kUndone)
            .withDetail(lock.status().detail());
    // `existed` must be settled before the journal is written and before any rename: the undoing
    // chooses by it between putting a kept file back and deleting the new one.
    for (ReplacedFile& file : m_files) {
        const std::string installed = m_paths.installed(file.name);
        file.existed = filesteps::exists(installed);
        // The new file may be run as the old one was (the program file is executable).
        if (file.existed)
            filesteps::copyPermissions(installed, m_paths.staged(file.name));
    }
    // The "old" folder has to exist before keepOld() can put a file there. Nothing has been
    // renamed yet, so a failure here needs no undoing. An empty list is refused too, as read()
    // would not accept its journal.
    if (m_files.empty() || !platform::createFolders(m_paths.staging() + "old").ok() ||
        !writeJournal(false, 0).ok()) {
        filesteps::removeFile(m_paths.journal());
        return platform::Status::error("Mape za nadgradnjo ni mogoče pripraviti." + kUndone);
    }
    if (afterStep)
        afterStep(0);

    int done = 0;
    for (const ReplacedFile& file : m_files) {
        const std::string installed = m_paths.installed(file.name);
        // Part 0 keeps the old file, part 1 moves the new one in; a name that was not installed
        // starts at part 1. With an installed A and a new B, `done` is 1 and 2 after A's parts and
        // 3 after B's.
        for (int part = file.existed ? 0 : 1; part < 2; ++part) {
            const bool ok = part == 0
                                ? filesteps::keepOld(installed, m_paths.kept(file.name))
                                : filesteps::moveReplacing(m_paths.staged(file.name), installed);
            // The lock taken above is still held during the undoing; undoFrom() takes none itself.
            if (!ok)
                return undoFrom(done, file.name);
            ++done;
            // A journal that lags behind is no danger (the folder says what was done), so a
            // failure to note the step does not stop the replacement.
            (void)writeJournal(false, done);
            if (afterStep)
                afterStep(done);
        }
    }
    // The journal's removal is the moment the new version counts as installed.
    filesteps::removeFile(m_paths.journal());
    // The old files stay in the staging folder, which is what undo() needs; after
    // removeKeptFiles() it has nothing to put back.
    return {};
}

// The direction is turned to back before any file moves, so that a process that dies halfway is
// followed by a recovery that goes on undoing instead of trying to complete.
platform::Status FileReplacement::undoFrom(int next, const std::string& failedName)
{
    (void)writeJournal(true, next);
    const std::string failed = "Datoteke " + failedName + " ni mogoče zamenjati.";
    if (!undoFiles(m_paths, m_files))
        return platform::Status::error(failed + kNotUndone);
    filesteps::removeFile(m_paths.journal());
    return platform::Status::error(failed + kUndone);
}

// run() has removed its journal, so a new one is written with all steps counted as done. It needs
// the `existed` flags that run() set in this same object.
platform::Status FileReplacement::undo()
{
    const auto lock = platform::FileLock::take(m_paths.lock(), lockWait);
    if (!lock)
        return platform::Status::of(lock.status().kind(), lock.status().message() + kNotUndone)
            .withDetail(lock.status().detail());
    (void)writeJournal(true, stepCount());
    if (!undoFiles(m_paths, m_files))
        return platform::Status::error(kNotUndone.substr(1));
    filesteps::removeFile(m_paths.journal());
    return {};
}

RecoveryOutcome recoverReplacement(const std::string& programFolder, const NewFileCheck& check,
                                   std::chrono::milliseconds lockWait)
{
    const ReplacementPaths paths(programFolder);
    if (!filesteps::exists(paths.journal()))
        return RecoveryOutcome::None;
    // The check before this spares a start without a journal the wait for the lock.
    const auto lock = platform::FileLock::take(paths.lock(), lockWait);
    if (!lock)
        return RecoveryOutcome::Failed;
    // Another copy may have finished the work while this one waited.
    if (!filesteps::exists(paths.journal()))
        return RecoveryOutcome::None;
    // An unreadable or refused journal leaves all files as they are, because nothing else tells
    // which of them were there before.
    const auto text = platform::readFile(paths.journal());
    const auto journal = text ? ReplacementJournal::read(*text) : std::nullopt;
    if (!journal)
        return RecoveryOutcome::Failed;
    const std::vector<ReplacedFile>& files = journal->files;

    // The journal goes before the folder: dying in between leaves only useless files, whereas the
    // other order could leave a journal whose kept files are already gone.
    const auto finish = [&](RecoveryOutcome outcome) {
        filesteps::removeFile(paths.journal());
        // The kept files are of no use any more; a running program file among them stays
        // until a later start removes the folder.
        platform::deleteTree(withoutSeparator(paths.staging()));
        return outcome;
    };

    // Every new file must be there, staged or already in its place, and check out.
    bool complete = !journal->back;
    for (const ReplacedFile& file : files) {
        if (!complete)
            break;
        // While a staged copy exists, the installed name still holds the old file or nothing, so
        // the staged one is what gets checked.
        const std::string staged = paths.staged(file.name);
        const std::string where = filesteps::exists(staged) ? staged : paths.installed(file.name);
        complete = filesteps::exists(where) && check(where, file);
    }
    if (complete) {
        for (const ReplacedFile& file : files) {
            const std::string staged = paths.staged(file.name);
            if (!filesteps::exists(staged))
                continue; // in its place already
            const std::string installed = paths.installed(file.name);
            // Keeps the old file only if that step is still open. When a kept file exists it is
            // the old version, and when the installed name is vacant there is nothing to keep.
            if (file.existed && !filesteps::exists(paths.kept(file.name)) &&
                filesteps::exists(installed) &&
                !filesteps::keepOld(installed, paths.kept(file.name))) {
                complete = false;
                break;
            }
            // A failure here falls through to the undoing below, which also takes back the files
            // moved by the earlier process.
            if (!filesteps::moveReplacing(staged, installed)) {
                complete = false;
                break;
            }
        }
        if (complete)
            return finish(RecoveryOutcome::Completed);
    }

    ReplacementJournal back = *journal;
    back.back = true;
    (void)platform::writeFileAtomically(paths.journal(), back.text());
    // On failure the journal stays with its direction set to back, so the next start goes straight
    // to undoing.
    if (!undoFiles(paths, files))
        return RecoveryOutcome::Failed;
    return finish(RecoveryOutcome::Undone);
}

// Tries at least once, even for `attempts` of 0, and does not sleep after the last try: 3 attempts
// with a pause of 200 ms sleep 400 ms at most.
bool removeKeptFiles(const std::string& programFolder, int attempts,
                     std::chrono::milliseconds pause)
{
    const ReplacementPaths paths(programFolder);
    if (filesteps::exists(paths.journal()))
        return false;
    const std::string staging = withoutSeparator(paths.staging());
    for (int attempt = 1;; ++attempt) {
        if (platform::deleteTree(staging))
            return true;
        if (attempt >= attempts)
            return false;
        std::this_thread::sleep_for(pause);
    }
}

} // namespace tovo
