#include "tovo/update/replace/FileSteps.h"

#include "platform/WideText_win.h"

#include <windows.h>

namespace tovo::filesteps {

using platform::toWide;

bool exists(const std::string& path)
{
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool keepOld(const std::string& target, const std::string& kept)
{
    // A running program file refuses to be replaced or deleted but may be renamed: it is
    // renamed away, and never over an existing kept file.
    return MoveFileExW(toWide(target).c_str(), toWide(kept).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool moveReplacing(const std::string& from, const std::string& to)
{
    return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const std::string& path)
{
    const std::wstring wide = toWide(path);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(wide.c_str()) != 0;
}

void copyPermissions(const std::string&, const std::string&)
{
    // Whether a file may run is not a bit of the file on Windows.
}

} // namespace tovo::filesteps
