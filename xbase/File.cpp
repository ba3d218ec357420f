/*
 * Owns one C library stream and moves bytes through it at 64-bit offsets. readAt and writeAt place
 * the stream themselves, while readNext and write carry on from wherever the last call left it, so
 * their result depends on call order. The error helpers at the end read errno, so they must run
 * before another library call can change it.
 */
#include "xbase/File.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace xbase {

File::~File()
{
    close();
}

File::File(File&& other) noexcept : m_file(std::exchange(other.m_file, nullptr)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the file it is about to keep.
    if (this != &other) {
        close();
        m_file = std::exchange(other.m_file, nullptr);
    }
    return *this;
}

bool File::open(const std::string& path, Mode mode, std::string& error)
{
    close();
    const char* how = mode == Mode::Read ? "rb" : mode == Mode::ReadWrite ? "r+b" : "wbx";
    m_file = platform::openFile(path, how);
    if (!m_file) {
        error = systemError();
        return false;
    }
    // The engine reads and writes whole blocks itself; a library buffer would only serve
    // stale bytes after another program changed the file.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    return true;
}

bool File::seek(uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(m_file, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(m_file, off_t(offset), SEEK_SET) == 0;
#endif
}

// Measures by seeking to the end and leaves the stream there, so a readNext straight after it
// finds no bytes left.
int64_t File::size()
{
#ifdef _WIN32
    if (_fseeki64(m_file, 0, SEEK_END) != 0)
        return -1;
    return _ftelli64(m_file);
#else
    if (fseeko(m_file, 0, SEEK_END) != 0)
        return -1;
    return int64_t(ftello(m_file));
#endif
}

bool File::readAt(uint64_t offset, void* buffer, size_t size)
{
    return seek(offset) && std::fread(buffer, 1, size, m_file) == size;
}

size_t File::readNext(void* buffer, size_t size)
{
    return std::fread(buffer, 1, size, m_file);
}

// The seek also meets the C rule that a stream must be repositioned between a read and a following
// write.
bool File::writeAt(uint64_t offset, const void* data, size_t size)
{
    return seek(offset) && std::fwrite(data, 1, size, m_file) == size;
}

bool File::write(const void* data, size_t size)
{
    return std::fwrite(data, 1, size, m_file) == size;
}

bool File::flush()
{
    return std::fflush(m_file) == 0;
}

bool File::close()
{
    if (!m_file)
        return true;
    const bool ok = std::fclose(m_file) == 0;
    // fclose ends the stream even when it fails, so the handle is dropped either way and a second
    // close returns true.
    m_file = nullptr;
    return ok;
}

std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string systemError()
{
    return platform::systemCause(errno).phrase;
}

platform::Status::Kind systemErrorKind()
{
    return platform::systemCause(errno).kind;
}

} // namespace xbase
