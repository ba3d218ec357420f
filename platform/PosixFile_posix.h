#pragma once
// Small steps of the POSIX file sources, shared by the crash-safe replacement, the locked
// append and the file lock. Included only by *_posix.cpp files.

#include "platform/LockedAppend.h" // kAppendLockOffset

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::posix {

// The Windows read-only attribute stops even an administrator; the write bits are its
// counterpart here, checked as well as access() because access() lets root through.
inline bool hasWriteBits(const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Writes all of `data`, going on after a signal; false on any other failure (errno says it).
inline bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One try at the write lock on the byte kAppendLockOffset of `fd`: 0 when taken, else the
// error (EAGAIN or EACCES: another holds it). POSIX record locks, which network file systems
// pass on to the server; an open-file-description lock where the system has one, so that
// two threads of one program exclude each other as well.
inline int tryLockByte(int fd)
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

// Asks for a lock again in short steps until `wait` has passed: `tryOnce` gives 0 when it
// took the lock, EAGAIN, EACCES or EINTR while another holds it, else the error. 0 when
// taken, EAGAIN when another still holds it, else the error.
template <class Try> int lockWithin(Try tryOnce, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int error = tryOnce();
        if (error == 0)
            return 0;
        if (error != EAGAIN && error != EACCES && error != EINTR)
            return error;
        if (std::chrono::steady_clock::now() >= deadline)
            return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The byte lock of tryLockByte, waited for as lockWithin does. A holder does a short piece
// of work and lets go.
inline int lockByteWithin(int fd, std::chrono::milliseconds wait)
{
    return lockWithin([fd] { return tryLockByte(fd); }, wait);
}

} // namespace platform::posix
