// The locked append with POSIX record locks (fcntl; see posix::tryLockByte).
#include "platform/LockedAppend.h"

#include "platform/Paths.h"
#include "platform/PosixFile_posix.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Status failure(const std::string& path, int error)
{
    return systemFailure("Datoteke " + path + " ni mogoče zapisati", error);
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
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    // A link in the history's place may point into another user's files: never written through.
    if (exists && S_ISLNK(existing.st_mode))
        return Status::badValue(linkInPlaceMessage(target));
    struct stat folder;
    const std::string folderPath = target.substr(0, target.find_last_of('/') + 1);
    if (exists ? !hasWriteBits(existing)
               : ::stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) == 0 &&
                     !hasWriteBits(folder))
        return failure(target, EACCES);
    const Descriptor file(
        ::open(target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file.get() < 0 && errno == ELOOP)
        return Status::badValue(linkInPlaceMessage(target)); // placed after the look above
    if (file.get() < 0)
        return failure(target, errno);

    // A run that holds the lock writes one line and lets it go.
    const int locked = posix::lockByteWithin(file.get(), lockWait);
    if (locked == EAGAIN)
        return Status::busy("Datoteka " + target +
                            " je zasedena: drug program vanjo pravkar piše.");
    if (locked != 0)
        return failure(target, locked);

    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return failure(target, errno);
    std::string bytes;
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(file.get(), &last, 1, st.st_size - 1) != 1)
            return failure(target, errno);
        if (last != '\n')
            bytes.push_back('\n');
    }
    bytes.append(record);
    if (!writeAll(file.get(), bytes.data(), bytes.size()) || ::fsync(file.get()) != 0) {
        const int error = errno;
        // What did reach the file must not glue the next record to a half of this one.
        (void)::ftruncate(file.get(), st.st_size);
        return failure(target, error);
    }
    return {}; // closing the file lets the lock go
}

} // namespace platform
