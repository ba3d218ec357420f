#pragma once
// The few file system operations of a replacement, each durable when it returns true (the
// folders it changed are flushed to disk), written once for Windows (FileSteps_win.cpp) and
// once for the rest (FileSteps_posix.cpp). Paths are UTF-8 and taken exactly as given.

#include <string>

namespace tovo::filesteps {

// True when something (a file, a folder, a link) has that name.
bool exists(const std::string& path);

// Keeps the installed file `target` as `kept` before a new file takes its name; never
// replaces an existing `kept`. Where the file system allows it, `kept` becomes a second
// name of the file and `target` stays whole; on Windows (where a running program file can
// be renamed but not replaced) the file is renamed away.
bool keepOld(const std::string& target, const std::string& kept);

// Renames `from` to `to`, replacing a file there.
bool moveReplacing(const std::string& from, const std::string& to);

// Deletes a file.
bool removeFile(const std::string& path);

// Gives `to` the permissions of `from` (the program file stays executable); where the
// system has no such bits, nothing to do.
void copyPermissions(const std::string& from, const std::string& to);

} // namespace tovo::filesteps
