#pragma once
// Who runs this process, as other processes of the same user can find it again.

#include <string>

namespace platform {

// A name of this user's own among the users of this computer: the user's SID on Windows
// ("S-1-5-21-..."), "uid-" and the numeric user id elsewhere. Empty when the system does not
// say (then nothing may be shared under it).
std::string currentUserId();

// Whether the names of local sockets are file paths here (POSIX: a socket in a folder only
// the user can open is private to the user) rather than names in one namespace that every
// user shares (Windows pipes: the user's id goes into the name, and the server admits only
// its own user).
bool localSocketNamesArePaths();

} // namespace platform
