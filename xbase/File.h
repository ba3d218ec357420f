#pragma once
// A table file: reads and writes at 64-bit offsets through the C library, so that the
// engine needs nothing of the operating system beyond it.

#include "platform/Status.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace xbase {

class File
{
public:
    enum class Mode
    {
        Read,
        ReadWrite,
        CreateNew
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False with `error` (the system's reason) when the file cannot be opened. CreateNew
    // fails when the file already exists.
    bool open(const std::string& path, Mode mode, std::string& error);
    bool isOpen() const { return m_file != nullptr; }
    // Size in bytes, or -1 when it cannot be determined.
    int64_t size();
    // Exactly `size` bytes at `offset`; false on a short read or an error.
    bool readAt(uint64_t offset, void* buffer, size_t size);
    // Up to `size` bytes from where the last read ended; the count read.
    size_t readNext(void* buffer, size_t size);
    bool writeAt(uint64_t offset, const void* data, size_t size);
    // Appends at the current position (after writeAt or other appends).
    bool write(const void* data, size_t size);
    bool flush();
    // Closes; false when buffered data could not be written.
    bool close();

private:
    bool seek(uint64_t offset);
    std::FILE* m_file = nullptr;
};

// A UTF-8 path as the library's path type and back. On Windows a narrow text would be taken
// in the 8-bit code page and miss names with other letters ("Čebelarstvo Žužemberk").
std::filesystem::path pathOf(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path);

// The cause of the last failed C library call, in the operator's words ("dostop ni dovoljen").
std::string systemError();
// The kind of the last failed C library call's error: NoSpace for a full disk or quota,
// NotFound for a file or folder that is not there, Io for any other.
platform::Status::Kind systemErrorKind();

} // namespace xbase
