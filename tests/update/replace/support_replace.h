#pragma once
// Replacement tests without Qt: a temporary program folder read and written byte for byte,
// a program started and stopped by the test, and waiting for a file's content.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace replacetest {

// A fresh folder, removed with everything in it afterwards; UTF-8 names, "/" separators.
class Folder
{
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return m_path; } // with a trailing "/"
    void write(std::string_view name, std::string_view bytes) const;
    // The content of a file; "<none>" when there is no file of that name.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Every file below the folder (relative name -> bytes), leaving out the folder `skip`.
    std::map<std::string, std::string> files(std::string_view skip = {}) const;

private:
    std::string m_path;
};

// True once the file holds exactly `content`; gives up after a minute (a hung helper).
bool waitForContent(const Folder& folder, std::string_view name, std::string_view content);

// A program started by the test; ended by force if it still runs when the object goes.
class RunningProgram
{
public:
    static std::unique_ptr<RunningProgram> start(const std::string& program,
                                                 const std::vector<std::string>& arguments);
    ~RunningProgram();
    // Waits until the program has ended (a minute at most); true when it has.
    bool waitForEnd();

private:
    RunningProgram() = default;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// The helper program built beside the tests ("replace_running_program", ".exe" on Windows).
std::string runningProgramFile();

} // namespace replacetest
