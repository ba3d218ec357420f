#pragma once
// A temporary file beside a target that either replaces the target or disappears: the
// steps of a crash-safe replacement, each platform's own (ReplacementFile_posix.cpp,
// ReplacementFile_win.cpp). Used by the file sources of platform only.

#include "platform/Status.h"

#include <string>
#include <string_view>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace platform {

class ReplacementFile
{
public:
    ReplacementFile() = default;
    // A temporary file that was not committed is deleted.
    ~ReplacementFile();

    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks that the target (matched as resolveForCreate matches names) may be written and
    // creates the temporary file in its folder. Fails with "Datoteke <file> ni mogoče zapisati:
    // <cause>." when the target is a folder or read-only, or its folder is missing or
    // read-only; the system's own text is the failure's detail.
    Status open(std::string_view path);

    // Writes the whole new content into the temporary file, in one call.
    Status write(std::string_view bytes);

    // Flushes the new content to disk and puts it in the target's place; an existing target's
    // permissions stay.
    Status commit();

    // The cause alone, in the operator's words, of the step that failed last ("dostop ni
    // dovoljen"); empty while none failed.
    const std::string& failureReason() const { return m_failureReason; }

#ifdef _WIN32
    // The temporary file, for a copy that the system makes into it.
    const std::wstring& temp() const
    {
        return m_temp;
    }
#else
    // The open temporary file, for a copy written into it piece by piece.
    int fd() const
    {
        return m_fd;
    }
#endif

private:
#ifdef _WIN32
    Status fail(std::string_view file, unsigned long error);

    std::string m_path;
    std::wstring m_target;
    std::wstring m_temp;
    bool m_exists = false;
#else
    Status fail(const std::string& file, int error);

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_exists = false;
    struct stat m_existing
    {
    };
#endif
    std::string m_failureReason;
};

} // namespace platform
