#pragma once
// Small steps of the POSIX file sources, shared by the crash-safe replacement and the locked
// append. Included only by *_posix.cpp files.

#include <cerrno>
#include <cstddef>
#include <sys/stat.h>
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

} // namespace platform::posix
