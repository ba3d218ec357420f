#pragma once
// Paths, folders and files as the transfer program forms and uses them.
//
// The program joins paths by plain concatenation of texts that end with a separator
// ("adding a backslash"). On Windows the separator is "\" and names are matched by the
// file system without regard to case; on case-sensitive file systems every name the
// program forms is matched case-insensitively against what exists (a data-set folder
// `firma19.p` is listed as FIRMA19.P and the path ".../FIRMA19.P/TOVO.INI" still opens
// `firma19.p/tovo.ini`).

#include "platform/Status.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// "Adding a backslash": an empty text stays empty; a text that ends with a separator (or
// ":" on Windows) stays; on Windows a single letter a-z/A-Z becomes "X:\"; any other text
// gets the separator appended.
std::string addBackslash(std::string_view path);

// Splits at `separator`: every separator ends an item, so empty items are kept and a
// trailing separator gives an empty last item. An empty text gives no items.
std::vector<std::string> splitList(std::string_view text, char separator);

// The root of the drive or network share that a Windows path names, with its separator:
// "d:\karven\prenos" and "d:prenos" give "d:\", "\\server\share\x" gives
// "\\server\share\". Empty when the path names none (a relative path, one that begins
// with a single separator, an incomplete share). "/" counts as "\", as on Windows.
std::string windowsDriveRoot(std::string_view path);

// Where browsing for a folder starts when `path` names no existing folder: on Windows the
// root of that path's drive (of the current folder's drive when the path names none);
// elsewhere the root of the file system.
std::string browseRootFor(std::string_view path);

// The existing path whose components match `path` without regard to case, preferring an
// exact match at every level; `path` itself when nothing matches (so that a later open
// fails with the program's own name in the message). A trailing separator is kept.
std::string resolvePath(std::string_view path);

// Like resolvePath for a name that is about to be created: the longest leading part of
// `path` that exists is resolved as resolvePath does, the rest is kept as given. A file
// created at the result lands in the existing folder whatever the case of its name.
std::string resolveForCreate(std::string_view path);

// Existence tests through resolvePath. A folder is not a file and a file is not a folder.
bool fileExists(std::string_view path);
bool folderExists(std::string_view path);

// Creates the folder with every missing parent. Fails with "Unable to create directory"
// for an empty name, and with a clear message when the folder cannot be made.
Status createFolders(std::string_view path);

// Deletes a file; false when there was none or it could not be deleted.
bool deleteFile(std::string_view path);

// Deletes a folder and everything in it, silently; false when something stayed. Links
// inside are removed, never followed. An empty path or the root of a file system is
// refused (false) rather than taken as the current folder or the whole disk.
bool deleteTree(std::string_view path);

// The text of a write refused because a link or junction stands in the place of the file
// `path`: someone may have placed it there to send the program's writes into his files.
std::string linkInPlaceMessage(std::string_view path);

// Deletes everything in a folder and keeps the folder itself; false when something stayed.
// Nothing at the path is nothing to delete (true). Links inside are removed, never followed; a
// link, junction or file in the folder's own place is refused (false) and left alone, so
// nothing it points to is touched.
bool emptyFolder(std::string_view path);

// Copies a file, replacing the target (the target is never half written: on failure it is
// absent or unchanged). A failure has its kind: NoSpace for a full disk or quota, NotFound
// for a source (or folder) that is not or no longer there, Busy for a file that another
// program holds locked, Io for any other read or write failure; the system's own text is
// the detail.
Status copyFileReplace(std::string_view from, std::string_view to);

// The whole content of a file (through resolvePath); fails with "Datoteke <path> ni mogoče
// prebrati: <cause>." of the cause's kind, the system's text as the detail.
Result<std::string> readFile(std::string_view path);

// Replaces the content of a file (through resolveForCreate) so that after a crash it is
// either the old or the new file: the bytes go to a temporary file in the same folder,
// are flushed to disk and renamed over the target. An existing file keeps its
// permissions; a new file gets the usual ones. The folder is not created. Fails when the
// folder is missing or read-only, or the file is read-only or is a folder.
Status writeFileAtomically(std::string_view path, std::string_view bytes);
// The same for a caller that tells a failure in its own words: on failure `reason` also holds
// the cause alone in the operator's words (the message's text after "Datoteke <file> ni
// mogoče zapisati: ", without the full stop).
Status writeFileAtomically(std::string_view path, std::string_view bytes, std::string& reason);

// std::fopen for a UTF-8 path: on Windows the path is opened as a wide path, so that names
// with letters outside the 8-bit code page (a folder "Čebelarstvo") are reached too. The
// mode is one of "rb", "r+b", "wb" and "wbx" (create; fails when the file exists). Null with
// errno set on failure. The path is taken as it is (no resolvePath).
std::FILE* openFile(const std::string& path, const char* mode);

// Renames a file over `to`, replacing a file there (on Windows too, where a plain rename
// refuses an existing target). Paths are UTF-8 and taken as they are. False with `error`
// (the cause in the operator's words, "dostop ni dovoljen") on failure.
bool renameReplacing(const std::string& from, const std::string& to, std::string& error);

// Size in bytes of a file, or -1 when there is no file.
int64_t fileSize(std::string_view path);

struct FolderEntry
{
    std::string name; // as stored, UTF-8
    bool isFolder = false;
    bool isHidden = false; // Windows hidden attribute; a name beginning with "." elsewhere
    bool isSystem = false; // Windows system attribute; never set elsewhere
};

// The entries of a folder (not "." and ".."), in the file system's order; empty when the
// folder does not exist or cannot be read.
std::vector<FolderEntry> listFolder(std::string_view path);

// The folder of the running program with a trailing separator.
std::string programFolder();

// True when a new file can be made in `folder`, tried with a probe file that goes again at
// once. A program folder under "Program Files" without an administrator's rights cannot
// take one, nor can a read-only share; file attributes and access lists alone do not tell.
bool canCreateFilesIn(std::string_view folder);

// The user's own folder for the data of programs, with a trailing separator: the local
// application data folder on Windows (FOLDERID_LocalAppData), elsewhere $XDG_STATE_HOME when it
// is an absolute path, else ~/.local/state. Empty when the system names none.
std::string userDataRoot();

// Makes `folder` with its missing parents for the user alone, or checks that an existing one
// is his alone: a real folder, not a link or junction, and (POSIX) owned by the user and not
// writable by group or others; a folder it makes gets the mode 0700. Fails with a Slovenian
// text that names the folder and says what is wrong; nothing is changed then.
Status makePrivateFolder(std::string_view folder);

// The file of one of the system's own programs (`name` without ".exe": "msiexec",
// "schtasks"), so that it is started from the system folder and the current folder is never
// searched for it: on Windows its full path in the system folder (GetSystemDirectoryW);
// elsewhere `name` as it is, found on the search path.
std::string systemProgram(std::string_view name);

// Upper case of a UTF-8 text for name matching (ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic letters).
std::string upperForMatch(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace platform
