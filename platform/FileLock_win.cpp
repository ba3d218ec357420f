#include "platform/FileLock.h"

#include "platform/LockByte_win.h"
#include "platform/SystemError.h"
#include "platform/WideText_win.h"

namespace platform {

Result<FileLock> FileLock::take(const std::string& path, std::chrono::milliseconds wait)
{
    const HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure("Datoteke za zaklepanje " + path + " ni mogoče odpreti",
                             windowsCause(GetLastError()));
    FileLock lock(reinterpret_cast<std::intptr_t>(file));
    const DWORD locked = win::lockByteWithin(file, wait);
    if (locked == ERROR_LOCK_VIOLATION)
        return Status::busy("Datoteka " + path + " je zasedena: drug program jo še uporablja.");
    if (locked != 0)
        return systemFailure("Datoteke " + path + " ni mogoče zakleniti", windowsCause(locked));
    return lock;
}

void FileLock::release()
{
    if (m_handle != -1) {
        const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
        win::unlockByte(file);
        CloseHandle(file);
    }
    m_handle = -1;
}

} // namespace platform
