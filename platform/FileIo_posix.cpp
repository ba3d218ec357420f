// Whole-file reads, opening, renaming and copying files.
#include "platform/Paths.h"
#include "platform/PosixFile_posix.h"
#include "platform/ReplacementFile.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using posix::writeAll;

namespace {

std::string cannotRead(std::string_view path)
{
    return "Datoteke " + std::string(path) + " ni mogoče prebrati";
}

} // namespace

Result<std::string> readFile(std::string_view path)
{
    // The resolved name is only for opening; messages keep the path as the caller gave it.
    const std::string resolved = resolvePath(path);
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure(cannotRead(path), errno);
    }
    struct stat st;
    // Opening a folder with O_RDONLY succeeds, so a folder has to be turned away here, before the
    // first read.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return systemFailure(cannotRead(path), EISDIR);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any byte was read ends the call with EINTR; nothing is lost
        // and the read is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return systemFailure(cannotRead(path), error);
        }
        // Zero means the end of the file, so an empty file gives an empty text and not a failure.
        if (n == 0) {
            break;
        }
        // Only the first n bytes of the buffer are new: a file of 70000 bytes may come as 65536
        // and then 4464.
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error)
{
    // rename() puts the new file in place of an existing target in one step; `error` is set only
    // on failure.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = systemCause(errno).phrase;
        return false;
    }
    return true;
}

Status copyFileReplace(std::string_view from, std::string_view to)
{
    auto failed = [&](int error) {
        return systemFailure(
            "Datoteke " + std::string(from) + " ni mogoče kopirati v " + std::string(to), error);
    };
    const int source = ::open(resolvePath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return failed(errno);
    }
    struct stat st;
    // Cleared so that the two failures can be told apart below: a source that is no regular file
    // leaves 0 and is reported as EISDIR, while a failing fstat leaves its own cause.
    errno = 0;
    const bool regular = ::fstat(source, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        const int error = errno == 0 ? EISDIR : errno;
        ::close(source);
        return failed(error);
    }
    ReplacementFile file;
    if (Status opened = file.open(to); !opened) {
        ::close(source);
        // The kind and the reason come from the replacement file itself, so `failed`, which needs
        // an errno value, does not serve here.
        return Status::of(opened.kind(), "Datoteke " + std::string(from) +
                                             " ni mogoče kopirati v " + std::string(to) + ".")
            .withDetail(file.failureReason());
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            break;
        }
        // A negative n is caught before the cast to size_t, which would turn it into a huge
        // length.
        if (n < 0 || !writeAll(file.fd(), buffer, static_cast<size_t>(n))) {
            const int error = errno;
            ::close(source);
            return failed(error);
        }
    }
    ::close(source);
    // Keep the time of the last change, as a copy on Windows does.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(file.fd(), times);
    // Committed last, after the content and times have been set through the file's descriptor.
    if (Status committed = file.commit(); !committed) {
        return Status::of(committed.kind(), "Datoteke " + std::string(from) +
                                                " ni mogoče kopirati v " + std::string(to) + ".")
            .withDetail(file.failureReason());
    }
    return {};
}

} // namespace platform
