#pragma once
// Whether a name holds a link: a symbolic link or a junction (a reparse point whose tag names
// another place). Other reparse points (a cloud placeholder, a deduplicated file) are the
// files themselves and are written as such. Included only by *_win.cpp files.

#include <string>
#include <windows.h>

namespace platform::win {

inline bool isLinkTag(DWORD attributes, DWORD tag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

// The entry at `path` (no trailing separator) is a link; false when there is none.
inline bool isLinkEntry(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return isLinkTag(data.dwFileAttributes, data.dwReserved0);
}

// The file that `file` was opened on (with FILE_FLAG_OPEN_REPARSE_POINT) is a link; true as
// well when that cannot be told, so that nothing is written through what may be one.
inline bool isLinkHandle(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
        return true;
    return isLinkTag(info.FileAttributes, info.ReparseTag);
}

// A reparse point that is no link, opened as itself: its content is reached only when it is
// opened again without FILE_FLAG_OPEN_REPARSE_POINT.
inline bool isOtherReparsePoint(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    return GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           !IsReparseTagNameSurrogate(info.ReparseTag);
}

} // namespace platform::win
