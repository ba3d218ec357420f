#include "platform/FileLock.h"

#include "platform/Paths.h"

#include "platform/PosixFile_posix.h"
#include "platform/SystemError.h"

#include <cstring>
#include <sys/file.h>

namespace platform {

namespace {

// One try at a whole-file lock (flock), which holds on a descriptor opened for reading as
// well: users who share a data set cannot all write its lock file.
int tryLockFile(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    return errno == EWOULDBLOCK ? EAGAIN : errno;
}

} // namespace

Result<FileLock> FileLock::take(const std::string& path, std::chrono::milliseconds wait)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && (errno == ELOOP || errno == EISDIR))
        return Status::badValue(linkInPlaceMessage(path));
    if (fd < 0)
        return systemFailure("Datoteke za zaklepanje " + path + " ni mogoče odpreti", errno);
    FileLock lock(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::badValue("Datoteke " + path + " ni mogoče uporabiti: ni prava datoteka.");
    const int locked = posix::lockWithin([fd] { return tryLockFile(fd); }, wait);
    if (locked == EAGAIN)
        return Status::busy("Datoteka " + path + " je zasedena: drug program jo še uporablja.");
    if (locked != 0)
        return systemFailure("Datoteke " + path + " ni mogoče zakleniti", locked);
    return lock;
}

void FileLock::release()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle)); // closing lets the lock go
    // A repeated release must not close a descriptor number that has since been reused.
    m_handle = -1;
}

} // namespace platform
