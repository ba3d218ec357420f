/*
 * Replaces a file through a temporary one in the target's folder, with the handle open only inside
 * write(). open() creates the temporary file empty, write() or a copy made into temp() fills it,
 * and commit() swaps it in, by a call that depends on whether open() found a target. Until
 * commit() succeeds m_temp stays set, and the destructor deletes that file.
 */
#include "platform/ReplacementFile.h"

#include "platform/WideText_win.h"

#include <algorithm>

namespace platform {

namespace {

std::wstring folderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/:");
    if (slash == std::wstring::npos) {
        return L".";
    }
    return path.substr(0, slash + 1); // "C:" or "C:\dir\" both name the folder
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    if (!m_temp.empty()) {
        // DeleteFileW refuses a read-only file, and a copy made into temp() may have brought that
        // attribute along.
        SetFileAttributesW(m_temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(m_temp.c_str());
    }
}

Status ReplacementFile::fail(std::string_view file, unsigned long error)
{
    m_failureReason = errorText(error);
    return Status::of(kindOfError(error),
                      "Unable to write to " + std::string(file) + ": " + m_failureReason);
}

Status ReplacementFile::open(std::string_view path)
{
    m_path = std::string(path);
    m_target = toWide(path);
    const DWORD attributes = GetFileAttributesW(m_target.c_str());
    // Attributes that cannot be read count as a new target; a missing folder then fails in
    // GetTempFileNameW below.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return fail(path, ERROR_DIRECTORY);
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            return fail(path, ERROR_ACCESS_DENIED);
        }
        m_exists = true;
    }
    wchar_t temp[MAX_PATH + 1];
    // Creates an empty file with a fresh name in the target's folder.
    if (!GetTempFileNameW(folderOf(m_target).c_str(), L"tov", 0, temp)) {
        return fail(path, GetLastError());
    }
    m_temp = temp;
    return {};
}

Status ReplacementFile::write(std::string_view bytes)
{
    HANDLE file = CreateFileW(m_temp.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail(m_path, GetLastError());
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        // At most 1 MiB a call, limited before the cast so that a large size is not cut to 32
        // bits: 2.5 MiB goes out as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data(), chunk, &written, nullptr) && written == chunk;
        bytes.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(file);
    // Read before CloseHandle, which may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    return ok ? Status() : fail(m_path, error);
}

Status ReplacementFile::commit()
{
    SetFileAttributesW(m_temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    BOOL ok;
    // ReplaceFileW needs an existing target, so a new one is moved into place; the move still
    // succeeds if a file of that name has appeared since open().
    if (m_exists) {
        // Keeps the target's attributes and permissions.
        ok = ReplaceFileW(m_target.c_str(), m_temp.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    } else {
        ok = MoveFileExW(m_temp.c_str(), m_target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) {
        return fail(m_path, GetLastError());
    }
    m_temp.clear();
    return {};
}

} // namespace platform
