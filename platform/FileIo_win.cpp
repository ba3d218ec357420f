// Whole-file reads, opening, renaming and copying files.
#include "platform/Paths.h"

#include "platform/ReplacementFile.h"
#include "platform/SystemError.h"
#include "platform/WideText_win.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace platform {

namespace {

std::string cannotRead(std::string_view path)
{
    return "Datoteke " + std::string(path) + " ni mogoče prebrati";
}

} // namespace

Result<std::string> readFile(std::string_view path)
{
    // Sharing both reading and writing lets the file be read while another program has it open for
    // writing, provided that program shares reading.
    HANDLE file =
        CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return systemFailure(cannotRead(path), windowsCause(GetLastError()));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            // Taken before CloseHandle, which may replace the thread's last error.
            const DWORD error = GetLastError();
            CloseHandle(file);
            return systemFailure(cannotRead(path), windowsCause(error));
        }
        // A successful read of zero bytes is the end of the file; an empty file therefore gives an
        // empty text.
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
    // An "x" anywhere in the mode takes this branch, and the file is then opened for binary
    // writing whatever else the mode says. An existing file makes the call fail and gives null.
    if (how.find('x') != std::string_view::npos) {
        // The C library of the system does not know the "x" mode: create exclusively with
        // the flags of _wopen instead.
        const int fd = _wopen(widePath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "wb");
        // Once _fdopen succeeds, the stream owns the descriptor and fclose closes both; when it
        // fails, the descriptor is still ours to close.
        if (!file) {
            _close(fd);
        }
        return file;
    }
    // The wide call is needed because the narrow one would not take the path as UTF-8.
    return _wfopen(widePath.c_str(), toWide(how).c_str());
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error)
{
    // Without the replace flag an existing target would make the move fail; write-through holds
    // the call back until the move has reached the disk.
    if (!MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = windowsCause(GetLastError()).phrase;
        return false;
    }
    return true;
}

Status copyFileReplace(std::string_view from, std::string_view to)
{
    // For failures of the replacement file, which bring their own kind and reason.
    auto failed = [&](Status::Kind kind, std::string reason) {
        return Status::of(kind, "Datoteke " + std::string(from) + " ni mogoče kopirati v " +
                                    std::string(to) + ".")
            .withDetail(std::move(reason));
    };
    // For failed Windows calls, from their error code. The lambda hides the function of the same
    // name, hence the qualified call inside.
    auto systemFailure = [&](DWORD error) {
        return platform::systemFailure("Datoteke " + std::string(from) + " ni mogoče kopirati v " +
                                           std::string(to),
                                       windowsCause(error));
    };
    const DWORD attributes = GetFileAttributesW(toWide(from).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return systemFailure(GetLastError());
    }
    // A folder has valid attributes, so it passes the check above and is refused here with a
    // fitting cause.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return systemFailure(ERROR_DIRECTORY);
    }
    ReplacementFile file;
    if (Status opened = file.open(to); !opened) {
        return failed(opened.kind(), file.failureReason());
    }
    // CopyFile keeps the time of the last change; the copy is flushed before it replaces.
    if (!CopyFileW(toWide(from).c_str(), file.temp().c_str(), FALSE)) {
        return systemFailure(GetLastError());
    }
    // CopyFileW copies the attributes too: the copy of a read-only source would be read-only, and
    // opening it for writing below would fail.
    SetFileAttributesW(file.temp().c_str(), FILE_ATTRIBUTE_NORMAL);
    // FlushFileBuffers needs a handle with write access, so the finished copy is opened once more
    // just for the flush.
    HANDLE handle = CreateFileW(file.temp().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return systemFailure(GetLastError());
    }
    const bool flushed = FlushFileBuffers(handle);
    // Read before CloseHandle can change it; it has a meaning only when the flush failed.
    const DWORD flushError = GetLastError();
    CloseHandle(handle);
    if (!flushed) {
        return systemFailure(flushError);
    }
    // The handle must be closed by now: it was opened without sharing, and while open it would
    // keep the file from being renamed.
    if (Status committed = file.commit(); !committed) {
        return failed(committed.kind(), file.failureReason());
    }
    return {};
}

} // namespace platform
