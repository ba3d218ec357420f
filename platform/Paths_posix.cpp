/*
 * Does the path, folder and file work on POSIX systems, where matching names without regard to
 * case has to be done by hand. resolveParts walks a path from the left and searches a folder's
 * listing only when the exact name is missing; resolvePath and resolveForCreate differ in what
 * they return once a component is not found. The existence tests, fileSize, listFolder and the
 * deletions start from such a resolved path, while canCreateFilesIn uses its path as given.
 * deleteTree and emptyFolder look with lstat, so a link is seen as itself, and deleteTree judges
 * success by what is still there at the end.
 */
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace platform {

namespace {

// Uses lstat, so a link whose target is gone still counts as an entry and keeps its exact name in
// resolveParts.
bool entryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that equals `name` without regard to case; the smallest in byte
// order when several do, so that the choice does not depend on the listing order.
std::string findIgnoreCase(const std::string& folder, const std::string& name)
{
    // An empty folder text means the first component of a relative path, which is looked up in the
    // current folder. A folder that cannot be opened gives the same empty result as no match.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return {};
    }
    const std::string wanted = upperForMatch(name);
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        if (upperForMatch(candidate) == wanted && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    ::closedir(dir);
    return best;
}

// When complete is false, path still holds a usable text: the matched leading components followed
// by the remaining ones as given.
struct Resolution
{
    std::string path;
    bool complete = true;
};

Resolution resolveParts(std::string_view path)
{
    Resolution result;
    if (path.empty()) {
        result.complete = false;
        return result;
    }
    const bool absolute = path.front() == '/';
    const bool trailing = path.back() == '/';
    std::vector<std::string> parts;
    // splitList keeps empty items, so "/a//b/" comes as "", "a", "", "b", "". Dropping the empty
    // ones collapses doubled separators; the leading and trailing ones are remembered in the two
    // flags above.
    for (const std::string& part : splitList(path, '/')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    std::string current = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::string exact = current + part;
        // After the first miss nothing below it can exist, so the remaining components are
        // appended without a search. "." and ".." are never searched for, as findIgnoreCase skips
        // them. With only /data/firma19.p on disk, "/data/FIRMA19.P/New/x" becomes
        // "/data/firma19.p/New/x" with complete false.
        if (!result.complete || part == "." || part == ".." || entryExists(exact)) {
            current = exact;
        } else if (std::string match = findIgnoreCase(current, part); !match.empty()) {
            current += match;
        } else {
            result.complete = false;
            current = exact;
        }
        if (i + 1 < parts.size()) {
            current.push_back('/');
        }
    }
    // For "/" alone there are no parts and current already ends with the separator; the test keeps
    // it from becoming "//".
    if (trailing && !current.empty() && current.back() != '/') {
        current.push_back('/');
    }
    result.path = std::move(current);
    return result;
}

// Follows links, so a link to a folder passes as a folder and a link with a missing target as
// nothing at all. An empty path fails before resolving.
bool statPath(std::string_view path, struct stat& st)
{
    if (path.empty()) {
        return false;
    }
    return ::stat(resolvePath(path).c_str(), &st) == 0;
}

// Returning 0 keeps nftw going after an entry that could not be removed, so one locked-in file
// does not save the rest of the tree. A nonzero value would end the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path); // failures show in the final existence check
    return 0;
}

} // namespace

std::string resolvePath(std::string_view path)
{
    Resolution r = resolveParts(path);
    return r.complete ? std::move(r.path) : std::string(path);
}

std::string resolveForCreate(std::string_view path)
{
    return resolveParts(path).path;
}

bool fileExists(std::string_view path)
{
    struct stat st;
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool folderExists(std::string_view path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

Status createFolders(std::string_view path)
{
    if (path.empty()) {
        return Status::error("Unable to create directory");
    }
    const std::string target = resolveForCreate(path);
    std::string current;
    size_t pos = 0;
    // Each round takes a longer prefix of the target. "/a/b/" gives "", "/a", "/a/b" and "/a/b/";
    // the first and last are skipped, so only real components reach stat and mkdir.
    while (pos <= target.size()) {
        size_t next = target.find('/', pos);
        if (next == std::string::npos) {
            next = target.size();
        }
        current = target.substr(0, next);
        pos = next + 1;
        if (current.empty() || current.back() == '/') {
            continue; // the root, or a doubled separator
        }
        struct stat st;
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return Status::error("Mape " + std::string(path) +
                                     " ni mogoče ustvariti: " + current + " je datoteka.");
            }
            continue;
        }
        // EEXIST is accepted because another process may make the same folder between the stat
        // above and this call. The mode 0777 is narrowed by the process's umask.
        if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) {
            return systemFailure("Mape " + std::string(path) + " ni mogoče ustvariti", errno);
        }
    }
    return {};
}

bool deleteFile(std::string_view path)
{
    struct stat st;
    if (!statPath(path, st) || S_ISDIR(st.st_mode)) {
        return false;
    }
    // The test above follows links but unlink does not: for a link to a file the link goes and the
    // file it points to stays.
    return ::unlink(resolvePath(path).c_str()) == 0;
}

bool deleteTree(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    std::string target = resolvePath(path);
    // With a trailing separator lstat would follow a link to its folder, so the separators go
    // first; "///" shrinks to "/" and is caught by the test below.
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    if (target == "/" || target == "." || target == "..") {
        return false;
    }
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
        return true; // nothing there, nothing stayed
    }
    ::nftw(target.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    // removeEntry drops its errors, so only a last look tells whether everything went. FTW_DEPTH
    // hands over the contents before their folder, which must be empty to be removed, and FTW_PHYS
    // keeps the walk from following links. The 16 limits the folders held open at once, not the
    // depth of the tree.
    return ::lstat(target.c_str(), &st) != 0;
}

bool emptyFolder(std::string_view path)
{
    if (path.empty())
        return false;
    std::string target = resolvePath(path);
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    struct stat st;
    if (target == "/")
        return false;
    // Only ENOENT proves that there is nothing to delete; after any other error the contents are
    // unknown, so the answer is false.
    if (::lstat(target.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    bool emptied = true;
    // The loop goes on after a failure to remove as much as possible. deleteTree takes plain files
    // and links as well as folders.
    for (const FolderEntry& entry : listFolder(target)) {
        if (!deleteTree(target + "/" + entry.name))
            emptied = false;
    }
    // The second listing also catches entries that another program added during the loop.
    return emptied && listFolder(target).empty();
}

int64_t fileSize(std::string_view path)
{
    struct stat st;
    if (!statPath(path, st) || S_ISDIR(st.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

std::vector<FolderEntry> listFolder(std::string_view path)
{
    std::vector<FolderEntry> entries;
    if (path.empty()) {
        return entries;
    }
    std::string folder = resolvePath(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return entries;
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    // An entry whose stat fails, such as a link without a target, is still listed, as a
    // non-folder. emptyFolder relies on this to remove such links too.
    while (const dirent* entry = ::readdir(dir)) {
        FolderEntry item;
        item.name = entry->d_name;
        if (item.name == "." || item.name == "..") {
            continue;
        }
        struct stat st;
        // A link to a folder counts as the folder, as a junction does on Windows.
        item.isFolder = ::stat((folder + item.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        item.isHidden = item.name.front() == '.';
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return entries;
}

std::string programFolder()
{
    char buffer[PATH_MAX];
    // readlink does not terminate the text, so its length n is used. If the link cannot be read,
    // the current folder stands in, and "./" if that is unknown as well.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string exe;
    if (n > 0) {
        exe.assign(buffer, static_cast<size_t>(n));
    } else if (char* cwd = ::getcwd(buffer, sizeof buffer)) {
        return addBackslash(cwd);
    }
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

bool canCreateFilesIn(std::string_view folder)
{
    const std::string base = addBackslash(folder) + ".tovo-probe-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = base + "-" + std::to_string(attempt);
        // O_EXCL makes the open fail on an existing name, so the probe never touches a file that
        // was there before.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return true;
        }
        // A name already taken says nothing about the folder, so the next number is tried, up to
        // 100 names; any other error settles the answer.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::string userDataRoot()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return addBackslash(state);
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment)
        home = fromEnvironment;
    else if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
        home = account->pw_dir;
    // A relative HOME gives an empty result without asking the account entry, which is read only
    // when HOME is unset or empty. "/home/u" gives "/home/u/.local/state/"; the folder itself is
    // not created here.
    if (home.empty() || home.front() != '/')
        return {};
    return addBackslash(home) + ".local/state/";
}

Status makePrivateFolder(std::string_view folder)
{
    std::string target(folder);
    // The separators must go before lstat, which would otherwise follow a link in the folder's
    // place and report the folder behind it.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    const std::string named = "Mape " + std::string(folder) + " ";
    if (target.empty() || target.front() != '/')
        return Status::error(named + "ni mogoče uporabiti: ni cela pot do mape.");
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return systemFailure(named + "ni mogoče preveriti", errno);
        const size_t slash = target.rfind('/');
        // Parents are made by createFolders with the usual mode; only the last folder gets 0700.
        // For "/x" the separator is at 0 and there is no parent to make.
        if (slash > 0) {
            if (const Status parent = createFolders(target.substr(0, slash + 1)); !parent)
                return parent;
        }
        // When the folder has appeared in the meantime, EEXIST is not trusted as success: the
        // fresh lstat below feeds the same checks that an existing folder gets.
        if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST)
            return systemFailure(named + "ni mogoče ustvariti", errno);
        if (::lstat(target.c_str(), &st) != 0)
            return systemFailure(named + "ni mogoče preveriti", errno);
    }
    // Someone else's folder, or one others may write, would let them read the clerk's work
    // copies or plant links where the program writes.
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return Status::badValue(named + "ni mogoče uporabiti: ni prava mapa, ampak povezava "
                                        "ali datoteka. Odstranite jo in poskusite znova.");
    if (st.st_uid != ::geteuid())
        return Status::badValue(named + "ni mogoče uporabiti: pripada drugemu uporabniku.");
    // Only the write bits of group and others count: 0755 passes, 0775 is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return Status::badValue(named + "ni mogoče uporabiti: vanjo lahko pišejo tudi drugi "
                                        "uporabniki.");
    return {};
}

std::string systemProgram(std::string_view name)
{
    return std::string(name);
}

} // namespace platform
