// Whole-file reads and crash-safe replacement of files.
#include "platform/Paths.h"
#include "platform/PosixFile_posix.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string errorText(const std::string& path, int error)
{
    return "Unable to write to " + path + ": " + std::strerror(error);
}

using posix::hasWriteBits;
using posix::writeAll;

// A temporary file beside the target that either replaces the target or disappears.
class ReplacementFile
{
public:
    ~ReplacementFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_temp.empty()) {
            ::unlink(m_temp.c_str());
        }
    }

    // Checks that the target may be written and creates the temporary file.
    Status open(std::string_view path)
    {
        m_target = resolveForCreate(path);
        if (m_target.empty() || m_target.back() == '/') {
            return Status::error(errorText(std::string(path), EISDIR));
        }
        struct stat st;
        if (::stat(m_target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                return Status::error(errorText(m_target, EISDIR));
            }
            if (!hasWriteBits(st) || ::access(m_target.c_str(), W_OK) != 0) {
                return Status::error(errorText(m_target, EACCES));
            }
            // Replace the file a link points to, not the link.
            char real[PATH_MAX];
            if (::realpath(m_target.c_str(), real)) {
                m_target = real;
            }
            m_existing = st;
            m_exists = true;
        }
        const std::string folder = folderOf(m_target);
        struct stat folderSt;
        if (::stat(folder.c_str(), &folderSt) != 0) {
            return Status::error(errorText(m_target, errno));
        }
        if (!S_ISDIR(folderSt.st_mode)) {
            return Status::error(errorText(m_target, ENOTDIR));
        }
        if (!hasWriteBits(folderSt) || ::access(folder.c_str(), W_OK) != 0) {
            return Status::error(errorText(m_target, EACCES));
        }
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const std::string stem = m_target.substr(folder == "/" ? 1 : folder.size() + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = folder + "/." + stem + "." + std::to_string(::getpid()) + "." +
                               std::to_string(counter++) + "." + std::to_string(random()) + ".tmp";
            // 0666 lets the umask decide a new file's permissions, as for any new file.
            m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_temp = std::move(temp);
                return {};
            }
            if (errno != EEXIST) {
                return Status::error(errorText(m_target, errno));
            }
        }
        return Status::error(errorText(m_target, EEXIST));
    }

    int fd() const { return m_fd; }
    const std::string& target() const { return m_target; }

    // Flushes the new content to disk and renames it over the target.
    Status commit()
    {
        if (m_exists) {
            ::fchmod(m_fd, m_existing.st_mode & 07777);
            if (::fchown(m_fd, m_existing.st_uid, m_existing.st_gid) != 0) {
                // Only the owner's group can be kept by someone else; the content matters more.
            }
        }
        if (::fsync(m_fd) != 0) {
            return Status::error(errorText(m_target, errno));
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            return Status::error(errorText(m_target, errno));
        }
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            return Status::error(errorText(m_target, errno));
        }
        m_temp.clear();
        // Make the rename itself durable.
        const int dirFd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return {};
    }

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_exists = false;
    struct stat m_existing
    {
    };
};

} // namespace

Result<std::string> readFile(std::string_view path)
{
    const std::string resolved = resolvePath(path);
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Status::error("Unable to read " + std::string(path) + ": " + std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Status::error("Unable to read " + std::string(path) + ": " + std::strerror(EISDIR));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return Status::error("Unable to read " + std::string(path) + ": " +
                                 std::strerror(error));
        }
        if (n == 0) {
            break;
        }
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
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

Status writeFileAtomically(std::string_view path, std::string_view bytes)
{
    ReplacementFile file;
    if (Status status = file.open(path); !status) {
        return status;
    }
    if (!writeAll(file.fd(), bytes.data(), bytes.size())) {
        return Status::error(errorText(file.target(), errno));
    }
    return file.commit();
}

bool copyFileReplace(std::string_view from, std::string_view to)
{
    const int source = ::open(resolvePath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    struct stat st;
    bool ok = ::fstat(source, &st) == 0 && S_ISREG(st.st_mode);
    ReplacementFile file;
    ok = ok && file.open(to).ok();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(file.fd(), buffer, static_cast<size_t>(n));
    }
    ::close(source);
    if (ok) {
        // Keep the time of the last change, as a copy on Windows does.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(file.fd(), times);
        ok = file.commit().ok();
    }
    return ok;
}

} // namespace platform
