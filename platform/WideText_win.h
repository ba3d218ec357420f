#pragma once
// UTF-8 texts of the program to and from the UTF-16 texts of the Win32 calls.

#include "platform/Status.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace platform {

inline std::wstring toWide(std::string_view text)
{
    // The system call treats a length of 0 as an error, so an empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string fromWide(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// The system's text of a Win32 error code.
inline std::string errorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer and stores its address, hence the cast and the LocalFree
    // below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text =
        n ? fromWide(std::wstring_view(buffer, n)) : "sistemska napaka " + std::to_string(error);
    if (buffer) {
        LocalFree(buffer);
    }
    // System messages usually end in a line break, which would split the sentence they are put
    // into.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The kind of failure that a Win32 error code stands for: a full disk or quota, a file or
// folder that is not (or no longer) there, a file that another program holds open or
// locked, or else a plain read or write failure.
inline Status::Kind kindOfError(DWORD error)
{
    constexpr DWORD kQuotaExceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED, absent from some headers
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kQuotaExceeded:
        return Status::Kind::NoSpace;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return Status::Kind::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Status::Kind::Busy;
    default:
        return Status::Kind::Io;
    }
}

} // namespace platform
