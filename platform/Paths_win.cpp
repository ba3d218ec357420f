/*
 * Does the path, folder and file work on Windows through the wide-character system calls,
 * converting from UTF-8 on the way in and back to UTF-8 for names and messages. The file system
 * ignores case itself, so the resolving functions return their text unchanged and the others use
 * paths directly. Deletion strips trailing separators, refuses an empty path or a bare drive, and
 * tests the folder for being a link before anything enters it. deleteTreeWide then does the
 * recursive work without reporting errors, and deleteTree looks afterwards whether the folder is
 * gone.
 */
#include "platform/Paths.h"

#include "platform/LinkEntry_win.h"
#include "platform/SystemError.h"
#include "platform/WideText_win.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

namespace {

// An empty path gives the same value as a missing entry, so callers need only one test.
DWORD attributesOf(std::string_view path)
{
    if (path.empty()) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesW(toWide(path).c_str());
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Expects a folder without a trailing separator that is not itself a link, since the search would
// list the contents of the link's target; deleteTree checks both first. Failures are passed over
// so that the rest still goes.
void deleteTreeWide(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring full = folder + L"\\" + name;
            // A read-only attribute would make the deletion fail, so it is cleared first. The
            // choice below still uses the attributes from the search data, which this call does
            // not alter.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A junction or folder link is removed itself; what it points to stays.
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    deleteTreeWide(full);
                }
                // For a real folder the recursive call has already tried the removal at its own
                // end; this call is what removes a junction or folder link, which is not entered.
                RemoveDirectoryW(full.c_str());
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &data));
        // An open search keeps the folder in use, so it is closed before the folder itself is
        // removed.
        FindClose(find);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
}

} // namespace

// The file system matches names without regard to case itself.
std::string resolvePath(std::string_view path)
{
    return std::string(path);
}

std::string resolveForCreate(std::string_view path)
{
    return std::string(path);
}

bool fileExists(std::string_view path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The attributes are those of the entry itself, so a junction counts as a folder even when the
// folder it points to is gone.
bool folderExists(std::string_view path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Status createFolders(std::string_view path)
{
    if (path.empty()) {
        return Status::error("Unable to create directory");
    }
    const std::wstring wide = toWide(path);
    size_t start = 0;
    if (wide.size() >= 2 && isSeparator(wide[0]) && isSeparator(wide[1])) {
        // \\server\share\ exists or not; it cannot be created.
        int separators = 0;
        // Leaves start just after the separator that ends the share. In "\\server\share\a" that is
        // position 15, the "a", so neither the server nor the share is ever tried as a folder.
        for (start = 2; start < wide.size() && separators < 2; ++start) {
            separators += isSeparator(wide[start]) ? 1 : 0;
        }
    }
    // Running to pos == size handles a last component without a trailing separator. "d:\a\b" is
    // tried as "d:" (skipped), "d:\a" and "d:\a\b", parents before children.
    for (size_t pos = start; pos <= wide.size(); ++pos) {
        if (pos < wide.size() && !isSeparator(wide[pos])) {
            continue;
        }
        const std::wstring prefix = wide.substr(0, pos);
        if (prefix.empty() || prefix.back() == L':' || isSeparator(prefix.back())) {
            continue; // a drive, the root, or a doubled separator
        }
        const DWORD attributes = GetFileAttributesW(prefix.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                return Status::error("Mape " + std::string(path) +
                                     " ni mogoče ustvariti: " + fromWide(prefix) + " je datoteka.");
            }
            continue;
        }
        // Another process may make the folder after the attribute test above; ERROR_ALREADY_EXISTS
        // therefore counts as success.
        if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return systemFailure("Mape " + std::string(path) + " ni mogoče ustvariti",
                                 windowsCause(GetLastError()));
        }
    }
    return {};
}

bool deleteFile(std::string_view path)
{
    return fileExists(path) && DeleteFileW(toWide(path).c_str());
}

bool deleteTree(std::string_view path)
{
    std::wstring folder = toWide(path);
    // Reduces "d:\" to "d:" and "\" to an empty text, so that the test below recognises every root
    // written this way.
    while (!folder.empty() && isSeparator(folder.back())) {
        folder.pop_back();
    }
    // An empty text or a drive alone would mean the current folder or the whole disk.
    if (folder.empty() || folder.back() == L':' || folder == L"." || folder == L"..") {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // No attributes are taken to mean that nothing is there, and so nothing stayed.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (win::isLinkEntry(folder)) {
        // A junction or link in the folder's place goes itself; what it points to stays.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryW(folder.c_str());
        else
            DeleteFileW(folder.c_str());
        return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    deleteTreeWide(folder);
    // deleteTreeWide returns nothing, so this look is the only sign of a file that was in use or
    // protected: its folder is then still there.
    return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool emptyFolder(std::string_view path)
{
    std::wstring folder = toWide(path);
    while (!folder.empty() && isSeparator(folder.back())) {
        folder.pop_back();
    }
    if (folder.empty() || folder.back() == L':') {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Both codes mean that nothing is at the path, the second that a parent is missing too.
        // Any other error leaves the contents unknown and gives false. The code is fetched right
        // after the failed call, before another call can replace it.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || win::isLinkEntry(folder)) {
        return false;
    }
    bool emptied = true;
    for (const FolderEntry& entry : listFolder(path)) {
        const std::string full = fromWide(folder) + "\\" + entry.name;
        if (entry.isFolder) {
            // deleteTree stands on the left of && so that it runs even after an earlier failure;
            // the other way round the first failure would stop all further deletions. A junction
            // is listed as a folder and comes here too, where deleteTree removes the link alone.
            emptied = deleteTree(full) && emptied;
            continue;
        }
        const std::wstring file = toWide(full);
        // Clears a read-only attribute, which would make DeleteFileW fail.
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        emptied = DeleteFileW(file.c_str()) && emptied;
    }
    // Listing again also notices entries that were added while the loop ran.
    return emptied && listFolder(path).empty();
}

int64_t fileSize(std::string_view path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return -1;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The high half is
    // widened before the shift, as a 32-bit value cannot be shifted by 32.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<FolderEntry> listFolder(std::string_view path)
{
    std::vector<FolderEntry> entries;
    if (path.empty()) {
        return entries;
    }
    std::wstring pattern = toWide(path);
    // After a bare drive no separator is added: "d:*.*" lists the current folder of drive d,
    // whereas "d:\*.*" would list its root.
    if (!isSeparator(pattern.back()) && pattern.back() != L':') {
        pattern.push_back(L'\\');
    }
    // On Windows this pattern matches every name, those without a dot included.
    pattern += L"*.*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return entries;
    }
    // FindFirstFileW has already delivered the first entry, so the loop asks for the next one only
    // at its end; continue also goes through that step. All flags come from the search data,
    // without another call for each entry.
    do {
        FolderEntry entry;
        entry.name = fromWide(data.cFileName);
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isHidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        entry.isSystem = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return entries;
}

std::string programFolder()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n is a
        // whole path. The buffer doubles from 260 to 520 and on until it fits.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const size_t slash = buffer.find_last_of(L"\\/");
    // Keeps the last separator, as callers append names directly; without a separator the result
    // is empty.
    return fromWide(buffer.substr(0, slash == std::wstring::npos ? 0 : slash + 1));
}

bool canCreateFilesIn(std::string_view folder)
{
    const std::wstring base =
        toWide(addBackslash(folder)) + L".tovo-probe-" + std::to_wstring(GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring probe = base + L"-" + std::to_wstring(attempt);
        // Gone when closed, whatever happens to this process.
        const HANDLE file = CreateFileW(
            probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        // Only a name already in use leads to another try, with the next number; any other error
        // means the folder does not take new files.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

std::string userDataRoot()
{
    PWSTR folder = nullptr;
    std::string root;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
        root = addBackslash(fromWide(folder));
    // The text must be freed by the caller even when the call failed; CoTaskMemFree accepts null.
    // After a failure root stays empty.
    CoTaskMemFree(folder);
    return root;
}

Status makePrivateFolder(std::string_view folder)
{
    std::wstring target = toWide(folder);
    while (!target.empty() && isSeparator(target.back()))
        target.pop_back();
    const std::string named = "Mape " + std::string(folder) + " ";
    if (target.empty() || target.back() == L':')
        return Status::error(named + "ni mogoče uporabiti: ni cela pot do mape.");
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A new folder in the user's own data folder inherits its access list: the user's.
        if (const Status made = createFolders(folder); !made)
            return made;
        // Read again after creation, so that the link test below judges what now stands at the
        // path, including something another process put there in the meantime.
        attributes = GetFileAttributesW(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return systemFailure(named + "ni mogoče ustvariti", windowsCause(GetLastError()));
    }
    // A junction would send the clerk's work copies wherever its maker points it.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || win::isLinkEntry(target))
        return Status::badValue(named + "ni mogoče uporabiti: ni prava mapa, ampak povezava "
                                        "ali datoteka. Odstranite jo in poskusite znova.");
    return {};
}

std::string systemProgram(std::string_view name)
{
    wchar_t buffer[MAX_PATH];
    // On success n is the length without the terminating zero; if the buffer is too small it is
    // the size needed. Hence n >= MAX_PATH is treated like the failure 0, and the usual system
    // folder is used. "msiexec" typically gives "C:\Windows\System32\msiexec.exe".
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    // Never the bare name, which would search the current folder.
    const std::string folder = n == 0 || n >= MAX_PATH
                                   ? std::string("C:\\Windows\\System32\\")
                                   : addBackslash(fromWide(std::wstring(buffer, n)));
    return folder + std::string(name) + ".exe";
}

} // namespace platform
