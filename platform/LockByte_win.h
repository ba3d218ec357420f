#pragma once
// The lock of one byte far beyond a file's end (kAppendLockOffset) with LockFileEx, shared by
// the locked append and the file lock. Included only by *_win.cpp files.

#include "platform/LockedAppend.h"

#include <chrono>
#include <thread>
#include <windows.h>

namespace platform::win {

inline OVERLAPPED lockPlace()
{
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(kAppendLockOffset & 0xFFFFFFFFLL);
    place.OffsetHigh = static_cast<DWORD>(kAppendLockOffset >> 32);
    return place;
}

// Asks for the lock again in short steps until `wait` has passed: 0 when taken,
// ERROR_LOCK_VIOLATION when another still holds it, else the error.
inline DWORD lockByteWithin(HANDLE file, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED place = lockPlace();
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place))
            return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return error;
        if (std::chrono::steady_clock::now() >= deadline)
            return ERROR_LOCK_VIOLATION;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void unlockByte(HANDLE file)
{
    OVERLAPPED place = lockPlace();
    UnlockFileEx(file, 0, 1, 0, &place);
}

} // namespace platform::win
