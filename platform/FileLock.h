#pragma once
// An exclusive lock held for as long as the object lives, on a file of its own that stands
// for some work two copies of the program must not do at once (finishing an interrupted
// update, one run's work folder or data set). The lock goes with the program: a copy that is
// killed lets it go. The lock file may be shared by several users: it is opened for reading
// when it cannot be written, and never through a link or junction someone placed at its name.

#include "platform/Status.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class FileLock
{
public:
    // Takes the lock of `path`, creating the file when it is missing and waiting at most
    // `wait` while another program holds it. Fails with a text that names the file: a busy
    // Status (isBusy()) when another still holds the lock after `wait`, another kind when the
    // file cannot be opened or is a link, a junction or a folder.
    static Result<FileLock> take(const std::string& path, std::chrono::milliseconds wait);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : m_handle(handle) {}
    void release();

    std::intptr_t m_handle; // the open file's descriptor or handle; -1 when moved from
};

} // namespace platform
