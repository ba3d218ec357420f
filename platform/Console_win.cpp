#include "platform/Console.h"

#include "platform/WideText_win.h"

#include <io.h>

namespace platform {

namespace {

bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void useParentConsole()
{
    const bool in = hasHandle(STD_INPUT_HANDLE);
    const bool out = hasHandle(STD_OUTPUT_HANDLE);
    const bool err = hasHandle(STD_ERROR_HANDLE);
    const HANDLE given[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                            GetStdHandle(STD_ERROR_HANDLE)};
    // Joined even when every stream has a place already (tovo.com hands over its own): the
    // console's Ctrl+C, Ctrl+Break and closing reach only the programs that belong to it.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // Only the streams that have nowhere to go are pointed at the console; a redirected
    // one stays where its caller put it.
    if (in) {
        SetStdHandle(STD_INPUT_HANDLE, given[0]);
    }
    if (out) {
        SetStdHandle(STD_OUTPUT_HANDLE, given[1]);
    } else {
        (void)std::freopen("CONOUT$", "w", stdout);
    }
    if (err) {
        SetStdHandle(STD_ERROR_HANDLE, given[2]);
    } else {
        (void)std::freopen("CONOUT$", "w", stderr);
    }
}

bool isTerminal(std::FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void writeText(std::FILE* stream, std::string_view utf8)
{
    std::fflush(stream);
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = toWide(utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

} // namespace platform
