#include "platform/FileLock.h"

#include "platform/PosixFile_posix.h"
#include "platform/SystemError.h"

#include <cstring>

namespace platform {

Result<FileLock> FileLock::take(const std::string& path, std::chrono::milliseconds wait)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemFailure("Datoteke za zaklepanje " + path + " ni mogoče odpreti", errno);
    FileLock lock(fd);
    const int locked = posix::lockByteWithin(fd, wait);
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
    m_handle = -1;
}

} // namespace platform
