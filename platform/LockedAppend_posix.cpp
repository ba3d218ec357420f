// The locked append with POSIX record locks (fcntl), which network file systems pass on to
// the server; an open-file-description lock where the system has one, so that two threads
// of one program exclude each other as well.
#include "platform/LockedAppend.h"

#include "platform/Paths.h"
#include "platform/PosixFile_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::string failure(const std::string& path, int error)
{
    return "Unable to write to " + path + ": " + std::strerror(error);
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// One try at the lock: 0 when taken, else the error (EAGAIN/EACCES: held by another).
int tryLock(int fd)
{
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kAppendLockOffset);
    lock.l_len = 1;
#ifdef F_OFD_SETLK
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    lock.l_pid = 0;
#endif
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

using posix::hasWriteBits;
using posix::writeAll;

} // namespace

Status appendLocked(const std::string& path, std::string_view record,
                    std::chrono::milliseconds lockWait)
{
    const std::string target = resolveForCreate(path);
    // A read-only file or folder stops every writer, as the Windows read-only attribute
    // stops an administrator: the write bits count, not only what access() lets through.
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    struct stat folder;
    const std::string folderPath = target.substr(0, target.find_last_of('/') + 1);
    if (exists ? !hasWriteBits(existing)
               : ::stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) == 0 &&
                     !hasWriteBits(folder))
        return Status::error(failure(target, EACCES));
    const Descriptor file(::open(target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return Status::error(failure(target, errno));

    // The lock is asked for again in short steps until the bound: a run that holds it
    // writes one line and lets it go.
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        const int error = tryLock(file.get());
        if (error == 0)
            break;
        if (error != EAGAIN && error != EACCES && error != EINTR)
            return Status::error(failure(target, error));
        if (std::chrono::steady_clock::now() >= deadline)
            return Status::error("Datoteka " + target +
                                 " je zasedena: drug program vanjo pravkar piše.");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return Status::error(failure(target, errno));
    std::string bytes;
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(file.get(), &last, 1, st.st_size - 1) != 1)
            return Status::error(failure(target, errno));
        if (last != '\n')
            bytes.push_back('\n');
    }
    bytes.append(record);
    if (!writeAll(file.get(), bytes.data(), bytes.size()) || ::fsync(file.get()) != 0) {
        const int error = errno;
        // What did reach the file must not glue the next record to a half of this one.
        (void)::ftruncate(file.get(), st.st_size);
        return Status::error(failure(target, error));
    }
    return {}; // closing the file lets the lock go
}

} // namespace platform
