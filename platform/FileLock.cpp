/*
 * Moves a lock by handing over its handle and leaving -1 behind, so that two objects do not
 * release the same one.
 */
#include "platform/FileLock.h"

#include <utility>

namespace platform {

FileLock::FileLock(FileLock&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // The lock held so far is given up first; overwriting its handle would leave nothing to
        // release it with.
        release();
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

} // namespace platform
