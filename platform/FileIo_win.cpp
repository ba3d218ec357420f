// Whole-file reads and crash-safe replacement of files.
#include "platform/Paths.h"

#include "platform/WideText_win.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace platform {

namespace {

std::wstring folderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/:");
    if (slash == std::wstring::npos) {
        return L".";
    }
    return path.substr(0, slash + 1); // "C:" or "C:\dir\" both name the folder
}

std::string writeError(std::string_view path, DWORD error)
{
    return "Unable to write to " + std::string(path) + ": " + errorText(error);
}

// A temporary file beside the target that either replaces the target or disappears.
class ReplacementFile
{
public:
    ~ReplacementFile()
    {
        if (!m_temp.empty()) {
            SetFileAttributesW(m_temp.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(m_temp.c_str());
        }
    }

    Status open(std::string_view path)
    {
        m_path = std::string(path);
        m_target = toWide(path);
        const DWORD attributes = GetFileAttributesW(m_target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                return Status::error(writeError(path, ERROR_DIRECTORY));
            }
            if (attributes & FILE_ATTRIBUTE_READONLY) {
                return Status::error(writeError(path, ERROR_ACCESS_DENIED));
            }
            m_exists = true;
        }
        wchar_t temp[MAX_PATH + 1];
        // Creates an empty file with a fresh name in the target's folder.
        if (!GetTempFileNameW(folderOf(m_target).c_str(), L"tov", 0, temp)) {
            return Status::error(writeError(path, GetLastError()));
        }
        m_temp = temp;
        return {};
    }

    const std::wstring& temp() const { return m_temp; }

    Status writeAll(std::string_view bytes)
    {
        HANDLE file = CreateFileW(m_temp.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return Status::error(writeError(m_path, GetLastError()));
        }
        bool ok = true;
        while (ok && !bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
            DWORD written = 0;
            ok = WriteFile(file, bytes.data(), chunk, &written, nullptr) && written == chunk;
            bytes.remove_prefix(written);
        }
        ok = ok && FlushFileBuffers(file);
        const DWORD error = GetLastError();
        CloseHandle(file);
        return ok ? Status() : Status::error(writeError(m_path, error));
    }

    // Puts the flushed temporary file in the target's place.
    Status commit()
    {
        SetFileAttributesW(m_temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        BOOL ok;
        if (m_exists) {
            // Keeps the target's attributes and permissions.
            ok = ReplaceFileW(m_target.c_str(), m_temp.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        } else {
            ok = MoveFileExW(m_temp.c_str(), m_target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (!ok) {
            return Status::error(writeError(m_path, GetLastError()));
        }
        m_temp.clear();
        return {};
    }

private:
    std::string m_path;
    std::wstring m_target;
    std::wstring m_temp;
    bool m_exists = false;
};

} // namespace

Result<std::string> readFile(std::string_view path)
{
    HANDLE file =
        CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Status::error("Unable to read " + std::string(path) + ": " +
                             errorText(GetLastError()));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return Status::error("Unable to read " + std::string(path) + ": " + errorText(error));
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, n);
    }
    CloseHandle(file);
    return content;
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    const std::wstring widePath = toWide(path);
    const std::string_view how(mode);
    if (how.find('x') != std::string_view::npos) {
        // The C library of the system does not know the "x" mode: create exclusively with
        // the flags of _wopen instead.
        const int fd = _wopen(widePath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "wb");
        if (!file) {
            _close(fd);
        }
        return file;
    }
    return _wfopen(widePath.c_str(), toWide(how).c_str());
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error)
{
    if (!MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = errorText(GetLastError());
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
    if (Status status = file.writeAll(bytes); !status) {
        return status;
    }
    return file.commit();
}

bool copyFileReplace(std::string_view from, std::string_view to)
{
    if (!fileExists(from)) {
        return false;
    }
    ReplacementFile file;
    if (!file.open(to)) {
        return false;
    }
    // CopyFile keeps the time of the last change; the copy is flushed before it replaces.
    if (!CopyFileW(toWide(from).c_str(), file.temp().c_str(), FALSE)) {
        return false;
    }
    SetFileAttributesW(file.temp().c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE handle = CreateFileW(file.temp().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool flushed = FlushFileBuffers(handle);
    CloseHandle(handle);
    return flushed && file.commit().ok();
}

} // namespace platform
