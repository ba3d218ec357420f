// console_ctrl.exe PRESS-FILE PROGRAM ARGUMENT...: the command prompt of the tests under Wine,
// where a program started from Linux has no console. Makes a console, starts PROGRAM on it
// with this program's standard handles, and presses Ctrl+C on that console once PRESS-FILE
// exists, as the person at the console would: every program attached to it gets the event,
// and this one lets it pass as the command prompt does. Returns PROGRAM's exit code; 120
// when it cannot be started or its console not made, 121 when Ctrl+C cannot be pressed.
//
// The event comes from this program because Wine delivers Ctrl+C with the process group 0
// only to the group of the program that presses it (Windows: to the whole console).

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kNotStarted = 120;
constexpr int kNotPressed = 121;
// How often the press file is looked for while the program runs.
constexpr DWORD kLookMilliseconds = 20;

BOOL WINAPI passOn(DWORD)
{
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: console_ctrl PRESS-FILE PROGRAM ARGUMENT...\n");
        return kNotStarted;
    }
    const wchar_t* pressFile = argv[1];
    // The tests' arguments hold no quotes: each is quoted whole.
    std::wstring line;
    for (int k = 2; k < argc; ++k)
        line += (k > 2 ? L" \"" : L"\"") + std::wstring(argv[k]) + L"\"";

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE* slots[] = {&start.hStdInput, &start.hStdOutput, &start.hStdError};
    for (int k = 0; k < 3; ++k) {
        *slots[k] = GetStdHandle(which[k]);
        SetHandleInformation(*slots[k], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    // A console made with the process (CREATE_NEW_CONSOLE) passes no Ctrl+C under Wine
    // without a display; one made here does. The standard handles stay the caller's.
    FreeConsole();
    if (!AllocConsole()) {
        std::fwprintf(stderr, L"AllocConsole: error %lu\n", GetLastError());
        return kNotStarted;
    }
    for (int k = 0; k < 3; ++k)
        SetStdHandle(which[k], *slots[k]);
    SetConsoleCtrlHandler(&passOn, TRUE);

    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process)) {
        std::fwprintf(stderr, L"CreateProcess(%ls): error %lu\n", line.c_str(), GetLastError());
        return kNotStarted;
    }
    CloseHandle(process.hThread);
    bool pressed = false;
    for (;;) {
        const DWORD waited = WaitForSingleObject(process.hProcess, kLookMilliseconds);
        if (waited == WAIT_OBJECT_0)
            break;
        if (waited != WAIT_TIMEOUT) {
            std::fwprintf(stderr, L"WaitForSingleObject: error %lu\n", GetLastError());
            return kNotStarted;
        }
        if (!pressed && GetFileAttributesW(pressFile) != INVALID_FILE_ATTRIBUTES) {
            pressed = true;
            if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
                std::fwprintf(stderr, L"GenerateConsoleCtrlEvent: error %lu\n", GetLastError());
                TerminateProcess(process.hProcess, kNotPressed);
                return kNotPressed;
            }
        }
    }
    DWORD exitCode = kNotStarted;
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) {
        std::fwprintf(stderr, L"GetExitCodeProcess: error %lu\n", GetLastError());
        exitCode = kNotStarted;
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
