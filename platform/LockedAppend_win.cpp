// The locked append with LockFileEx on one byte far beyond the file's end, so that readers
// are never kept out of the records; FlushFileBuffers puts the record on the disk.
#include "platform/LockedAppend.h"

#include "platform/LinkEntry_win.h"
#include "platform/LockByte_win.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/WideText_win.h"

namespace platform {

namespace {

Status failure(const std::string& path, DWORD error)
{
    return systemFailure("Datoteke " + path + " ni mogoče zapisati", windowsCause(error));
}

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The file opened for reading and appending, created when missing. A link in its place may
// point into another user's files: `linked` is set and nothing is opened. Another kind of
// reparse point (a cloud placeholder) is the file itself and is opened again as such.
HANDLE openForAppend(const std::wstring& path, bool& linked)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (win::isLinkHandle(file)) {
        CloseHandle(file);
        linked = true;
        return INVALID_HANDLE_VALUE;
    }
    if (win::isOtherReparsePoint(file)) {
        CloseHandle(file);
        file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return file;
}

} // namespace

Status appendLocked(const std::string& path, std::string_view record,
                    std::chrono::milliseconds lockWait)
{
    bool linked = false;
    const Handle file(openForAppend(toWide(path), linked));
    if (linked)
        return Status::badValue(linkInPlaceMessage(path));
    if (file.get() == INVALID_HANDLE_VALUE)
        return failure(path, GetLastError());

    const DWORD locked = win::lockByteWithin(file.get(), lockWait);
    if (locked == ERROR_LOCK_VIOLATION)
        return Status::busy("Datoteka " + path + " je zasedena: drug program vanjo pravkar piše.");
    if (locked != 0)
        return failure(path, locked);

    Status result;
    LARGE_INTEGER size{};
    std::string bytes;
    if (!GetFileSizeEx(file.get(), &size)) {
        result = failure(path, GetLastError());
    } else if (size.QuadPart > 0) {
        OVERLAPPED at{};
        const long long lastByte = size.QuadPart - 1;
        at.Offset = static_cast<DWORD>(lastByte & 0xFFFFFFFFLL);
        at.OffsetHigh = static_cast<DWORD>(lastByte >> 32);
        char last = '\n';
        DWORD read = 0;
        if (!ReadFile(file.get(), &last, 1, &read, &at) || read != 1)
            result = failure(path, GetLastError());
        else if (last != '\n')
            bytes.push_back('\n');
    }
    if (result) {
        bytes.append(record);
        OVERLAPPED end{};
        end.Offset = 0xFFFFFFFF; // both halves all ones: write at the end of the file
        end.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       &end) ||
            written != bytes.size() || !FlushFileBuffers(file.get())) {
            result = failure(path, GetLastError());
            // What did reach the file must not glue the next record to a half of this one.
            LARGE_INTEGER back = size;
            if (SetFilePointerEx(file.get(), back, nullptr, FILE_BEGIN))
                SetEndOfFile(file.get());
        }
    }
    win::unlockByte(file.get());
    return result;
}

} // namespace platform
