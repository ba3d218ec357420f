/*
 * Reads the user's SID from the process token and returns it as text; a failing step gives an
 * empty string.
 */
#include "platform/UserIdentity.h"

#include "platform/WideText_win.h"

#include <windows.h>

#include <sddl.h>

#include <memory>
#include <vector>

namespace platform {

std::string currentUserId()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const std::unique_ptr<void, decltype(&CloseHandle)> owned(token, &CloseHandle);
    DWORD size = 0;
    // Without a buffer this call fails as expected and only reports the size needed, so size is
    // tested, not the result.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    // The SID lies inside buffer, which must outlive the conversion.
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text))
        return {};
    // The text was allocated by the system and must go back through LocalFree.
    const std::unique_ptr<void, decltype(&LocalFree)> freed(text, &LocalFree);
    return fromWide(std::wstring(text));
}

bool localSocketNamesArePaths()
{
    return false;
}

} // namespace platform
