#include "tovo/update/replace/FileSteps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovo::filesteps {

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A rename or a new name is on disk only once its folder is.
void syncFolder(const std::string& path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool keepOld(const std::string& target, const std::string& kept)
{
    if (::link(target.c_str(), kept.c_str()) == 0) {
        syncFolder(kept);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without hard links: the file is renamed away, unless a kept file is
    // there already (it may be the only copy of the old one).
    if (exists(kept) || std::rename(target.c_str(), kept.c_str()) != 0)
        return false;
    syncFolder(kept);
    syncFolder(target);
    return true;
}

bool moveReplacing(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    syncFolder(to);
    syncFolder(from);
    return true;
}

bool removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        return false;
    syncFolder(path);
    return true;
}

void copyPermissions(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::stat(from.c_str(), &st) == 0)
        ::chmod(to.c_str(), st.st_mode & 07777);
}

} // namespace tovo::filesteps
