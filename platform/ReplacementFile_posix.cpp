/*
 * Replaces a file through a temporary one in the same folder, so that the target's name leads to
 * the old content or the new, not a mixture. open() settles the target and creates the temporary
 * file, write() or a copy into fd() fills it, and commit() syncs it and renames it over the
 * target. A non-empty m_temp marks a file that the destructor still has to delete.
 */
#include "platform/ReplacementFile.h"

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

// "/srv/a" gives "/srv", "/a" gives "/" and a bare "a" gives ".".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

using posix::hasWriteBits;
using posix::writeAll;

} // namespace

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
    }
}

Status ReplacementFile::fail(const std::string& file, int error)
{
    m_failureReason = std::strerror(error);
    return Status::of(posix::kindOfError(error),
                      "Unable to write to " + file + ": " + m_failureReason);
}

Status ReplacementFile::open(std::string_view path)
{
    m_target = resolveForCreate(path);
    if (m_target.empty() || m_target.back() == '/') {
        return fail(std::string(path), EISDIR);
    }
    struct stat st;
    if (::stat(m_target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return fail(m_target, EISDIR);
        }
        // access() succeeds for root even on a read-only file, so the write bits are tested as
        // well.
        if (!hasWriteBits(st) || ::access(m_target.c_str(), W_OK) != 0) {
            return fail(m_target, EACCES);
        }
        // Replace the file a link points to, not the link.
        char real[PATH_MAX];
        if (::realpath(m_target.c_str(), real)) {
            m_target = real;
        }
        m_existing = st;
        m_exists = true;
    }
    // Taken after realpath(), so for a link this is the real file's folder; rename() cannot cross
    // file systems, so the temporary file must lie there.
    const std::string folder = folderOf(m_target);
    struct stat folderSt;
    if (::stat(folder.c_str(), &folderSt) != 0) {
        return fail(m_target, errno);
    }
    if (!S_ISDIR(folderSt.st_mode)) {
        return fail(m_target, ENOTDIR);
    }
    if (!hasWriteBits(folderSt) || ::access(folder.c_str(), W_OK) != 0) {
        return fail(m_target, EACCES);
    }
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const std::string stem = m_target.substr(folder == "/" ? 1 : folder.size() + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + "/." + stem + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter++) + "." + std::to_string(random()) + ".tmp";
        // 0666 lets the umask decide a new file's permissions, as for any new file.
        m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name already in use; only that case (EEXIST) earns another attempt with
        // a fresh name.
        if (m_fd >= 0) {
            m_temp = std::move(temp);
            return {};
        }
        if (errno != EEXIST) {
            return fail(m_target, errno);
        }
    }
    return fail(m_target, EEXIST);
}

Status ReplacementFile::write(std::string_view bytes)
{
    if (!writeAll(m_fd, bytes.data(), bytes.size())) {
        return fail(m_target, errno);
    }
    return {};
}

Status ReplacementFile::commit()
{
    // Done before the rename, so that the target's name does not show the new file with default
    // permissions.
    if (m_exists) {
        ::fchmod(m_fd, m_existing.st_mode & 07777);
        if (::fchown(m_fd, m_existing.st_uid, m_existing.st_gid) != 0) {
            // Only the owner's group can be kept by someone else; the content matters more.
        }
    }
    if (::fsync(m_fd) != 0) {
        return fail(m_target, errno);
    }
    // Given up before close(): even after a failed close the destructor must not close this number
    // again, as it may belong to another file by then.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return fail(m_target, errno);
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        return fail(m_target, errno);
    }
    m_temp.clear();
    // Make the rename itself durable.
    const int dirFd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is no failure: the target already has its new
    // content.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace platform
