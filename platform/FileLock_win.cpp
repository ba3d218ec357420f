#include "platform/FileLock.h"

#include "platform/Paths.h"

#include "platform/LockByte_win.h"
#include "platform/SystemError.h"
#include "platform/WideText_win.h"

namespace platform {

namespace {

HANDLE openLockFile(const std::wstring& path, DWORD access, DWORD disposition)
{
    // The name itself is opened, never what a link or junction placed there points to.
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

} // namespace

Result<FileLock> FileLock::take(const std::string& path, std::chrono::milliseconds wait)
{
    const std::wstring wide = toWide(path);
    HANDLE file = openLockFile(wide, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        file = openLockFile(wide, GENERIC_READ, OPEN_EXISTING); // a lock file of another user
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure("Datoteke za zaklepanje " + path + " ni mogoče odpreti",
                             windowsCause(GetLastError()));
    FileLock lock(reinterpret_cast<std::intptr_t>(file));
    // The lock files are the program's own: any reparse point or folder there was placed.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return Status::badValue(linkInPlaceMessage(path));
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
        // Unlocked before the close, because Windows may free a closed handle's locks only some
        // time later.
        win::unlockByte(file);
        CloseHandle(file);
    }
    m_handle = -1;
}

} // namespace platform
