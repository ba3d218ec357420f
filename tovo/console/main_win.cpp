// tovo.com: the console twin of tovo.exe. cmd.exe finds it before tovo.exe (".COM" comes
// before ".EXE" in PATHEXT) and, as it is a console program, waits for it; tovo.exe, a
// program with a window, would be left to run on its own while the prompt returns at once
// and its lines and exit code are lost. With arguments, tovo.exe runs with them on this
// console (or wherever the caller redirected it) and its exit code is this program's;
// without arguments the window starts and the prompt returns.
//
// tovo.exe joins this console for its commands, so the console's Ctrl+C, Ctrl+Break and
// closing reach tovo.exe itself, which stops its run at the next safe point and cleans up.
// This program outlives the child meanwhile: it lets Ctrl+C pass and waits for the child's
// exit code, so that a stopped run still answers with its own.

#include <windows.h>

#include <atomic>
#include <string>

namespace {

// The command line as Windows gave it, without the program's own name (which Windows
// reads up to the closing quote, or up to the first blank, with no escapes).
const wchar_t* argumentsOf(const wchar_t* line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

// tovo.exe beside this program.
std::wstring windowedProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return L"tovo.exe";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"tovo.exe";
}

void say(const wchar_t* text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, text, static_cast<DWORD>(wcslen(text)), &written, nullptr);
        return;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? bytes - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// A handle of this process made inheritable for the child (a console or a file or pipe
// that the caller redirected); null when there is none.
HANDLE inheritable(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

// The child that this program waits for; null while there is none.
std::atomic<HANDLE> g_child{nullptr};

// Windows ends this process once the handler of a close, log-off or shut-down event returns,
// and after about 5 s in any case: meanwhile the child has its own time to clean up.
constexpr DWORD kCloseWaitMilliseconds = 4500;

BOOL WINAPI outliveTheChild(DWORD event)
{
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (const HANDLE child = g_child.load())
            WaitForSingleObject(child, kCloseWaitMilliseconds);
    }
    // Ctrl+C and Ctrl+Break are the child's to answer; the exit code comes from it.
    return TRUE;
}

} // namespace

int wmain()
{
    const std::wstring program = windowedProgram();
    const wchar_t* arguments = argumentsOf(GetCommandLineW());
    std::wstring line = L"\"" + program + L"\"";
    if (*arguments)
        line += std::wstring(L" ") + arguments;

    STARTUPINFOW start{};
    start.cb = sizeof start;
    const bool waits = *arguments != L'\0';
    if (waits) {
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = inheritable(STD_INPUT_HANDLE);
        start.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
        start.hStdError = inheritable(STD_ERROR_HANDLE);
        // Before the child starts, so that no Ctrl+C ends this program while it runs.
        SetConsoleCtrlHandler(&outliveTheChild, TRUE);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, waits ? TRUE : FALSE, 0,
                        nullptr, nullptr, &start, &process)) {
        say(L"Programa tovo.exe ni mogoče zagnati; biti mora v isti mapi kot tovo.com.\r\n");
        return 1;
    }
    CloseHandle(process.hThread);
    DWORD exitCode = 0;
    if (waits) {
        g_child.store(process.hProcess);
        if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.hProcess, &exitCode)) {
            say(L"Izhodne kode programa tovo.exe ni mogoče prebrati.\r\n");
            exitCode = 1;
        }
    } else {
        CloseHandle(process.hProcess);
    }
    // The handle stays open while a close event's handler may still wait on it: the
    // process ends with this return.
    return static_cast<int>(exitCode);
}
