/*
 * Gives the replacement tests a scratch folder on the real disk and a child process to run in it.
 * Names and paths are UTF-8 strings with "/" separators and become native paths only at the file
 * system or process call. Waiting is done by looking again at short intervals or by a system wait,
 * with a deadline so that a hung helper fails the test instead of blocking it. The process part
 * exists twice, for Windows and for POSIX, behind the same class; in both, the destructor ends a
 * child that still runs and releases what the system keeps for it.
 */
#include "support_replace.h"

#include "platform/Paths.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "platform/WideText_win.h"
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace replacetest {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const std::string& utf8)
{
    // Going through char8_t makes the path read the bytes as UTF-8; a plain char string would be
    // taken in the ANSI code page on Windows.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

constexpr auto kPatience = std::chrono::minutes(1);
constexpr auto kLook = std::chrono::milliseconds(10);

} // namespace

Folder::Folder()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder =
            fs::temp_directory_path() /
            ("tovo-replace-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::error_code error;
        // create_directory returns false without an error when the folder already exists, so a
        // folder left by someone else is never adopted; the next attempt tries another name.
        if (fs::create_directory(folder, error)) {
            const std::u8string name = folder.generic_u8string();
            m_path.assign(name.begin(), name.end());
            m_path += "/";
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

Folder::~Folder()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(pathOf(m_path), error);
}

void Folder::write(std::string_view name, std::string_view bytes) const
{
    const fs::path path = pathOf(m_path + std::string(name));
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + std::string(name));
}

std::string Folder::read(std::string_view name) const
{
    std::ifstream in(pathOf(m_path + std::string(name)), std::ios::binary);
    if (!in)
        return "<none>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool Folder::exists(std::string_view name) const
{
    std::error_code error;
    return fs::exists(pathOf(m_path + std::string(name)), error);
}

// Names are relative to the folder, so the result compares directly with a map of expected files;
// empty folders do not show up in it.
std::map<std::string, std::string> Folder::files(std::string_view skip) const
{
    std::map<std::string, std::string> result;
    const fs::path root = pathOf(m_path);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::u8string relative = fs::relative(it->path(), root).generic_u8string();
        const std::string name(relative.begin(), relative.end());
        // The "/" in the prefix limits the match to the folder itself: skipping "tovo-nadgradnja"
        // drops "tovo-nadgradnja/journal.txt" but keeps "tovo-nadgradnja.lock".
        if (!skip.empty() && (name == skip || name.rfind(std::string(skip) + "/", 0) == 0)) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            result[name] = read(name);
    }
    return result;
}

bool waitForContent(const Folder& folder, std::string_view name, std::string_view content)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (folder.read(name) != content) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kLook);
    }
    return true;
}

std::string runningProgramFile()
{
#ifdef _WIN32
    return platform::programFolder() + "replace_running_program.exe";
#else
    return platform::programFolder() + "replace_running_program";
#endif
}

#ifdef _WIN32

struct RunningProgram::Handle
{
    PROCESS_INFORMATION info{};
};

std::unique_ptr<RunningProgram> RunningProgram::start(const std::string& program,
                                                      const std::vector<std::string>& arguments)
{
    // The quotes keep a path with spaces together as one argument. The string must stay
    // modifiable, as CreateProcessW may write into its command line buffer.
    std::wstring command = L"\"" + platform::toWide(program) + L"\"";
    for (const std::string& argument : arguments)
        command += L" \"" + platform::toWide(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    auto handle = std::make_unique<Handle>();
    if (!CreateProcessW(platform::toWide(program).c_str(), command.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &handle->info))
        return nullptr;
    std::unique_ptr<RunningProgram> running(new RunningProgram);
    running->m_handle = std::move(handle);
    return running;
}

bool RunningProgram::waitForEnd()
{
    const DWORD ms = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
    return WaitForSingleObject(m_handle->info.hProcess, ms) == WAIT_OBJECT_0;
}

RunningProgram::~RunningProgram()
{
    if (WaitForSingleObject(m_handle->info.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(m_handle->info.hProcess, 1);
        // TerminateProcess only requests the end; the wait makes sure the process is gone before
        // its folder is removed.
        WaitForSingleObject(m_handle->info.hProcess, INFINITE);
    }
    CloseHandle(m_handle->info.hThread);
    CloseHandle(m_handle->info.hProcess);
}

#else

struct RunningProgram::Handle
{
    pid_t pid = -1;
    // Set once waitpid has collected the child. From then on the system may reuse the pid, so it
    // must not be signalled or waited for again.
    bool ended = false;
};

std::unique_ptr<RunningProgram> RunningProgram::start(const std::string& program,
                                                      const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must stay unchanged until posix_spawn
    // returns.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto handle = std::make_unique<Handle>();
    if (posix_spawn(&handle->pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return nullptr;
    std::unique_ptr<RunningProgram> running(new RunningProgram);
    running->m_handle = std::move(handle);
    return running;
}

bool RunningProgram::waitForEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!m_handle->ended) {
        int status = 0;
        // WNOHANG returns 0 at once while the child runs, which leaves room for the deadline
        // check.
        if (waitpid(m_handle->pid, &status, WNOHANG) == m_handle->pid)
            m_handle->ended = true;
        else if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(kLook);
    }
    return true;
}

RunningProgram::~RunningProgram()
{
    if (!m_handle->ended) {
        kill(m_handle->pid, SIGKILL);
        int status = 0;
        // Collects the killed child so that no zombie remains.
        waitpid(m_handle->pid, &status, 0);
    }
}

#endif

} // namespace replacetest
