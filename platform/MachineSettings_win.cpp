/*
 * Answers the same questions on Windows from security descriptors instead of mode bits. The file
 * check and the registry reader each fetch an owner and an access list and pass them to
 * securityProblem, which compares the account identifiers in them with a few fixed ones and with
 * the process's own user. An empty text from it means acceptance; other texts become the end of
 * the failure message. The owner and list point into a descriptor that must outlive that call, and
 * registry values are read only after it has accepted the key.
 */
#include "platform/MachineSettings.h"

#include "platform/SystemError.h"
#include "platform/WideText_win.h"

#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

using LocalMemory = std::unique_ptr<void, decltype(&LocalFree)>;

// The rights that change what a reader finds: for a file its data, for a registry key its
// values and subkeys (the same bits), and for both the deletion, the access list and the owner.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// An identifier that cannot be converted counts as no match, so a failure here leads to refusal
// and not to acceptance.
bool sidIs(PSID sid, const wchar_t* text)
{
    PSID known = nullptr;
    if (!ConvertStringSidToSidW(text, &known))
        return false;
    const LocalMemory freed(known, &LocalFree);
    return EqualSid(sid, known) != FALSE;
}

// The returned identifier points into `buffer`, so the caller must keep the buffer alive and
// unchanged for as long as it uses the result. Null when the token cannot be read; trustedSid then
// simply has no self to compare with.
PSID tokenUser(std::vector<unsigned char>& buffer)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    const std::unique_ptr<void, decltype(&CloseHandle)> owned(token, &CloseHandle);
    DWORD size = 0;
    // Called without a buffer only to learn the size: the structure is followed by an identifier
    // of variable length. This call is expected to fail, so the size is tested and not the return
    // value.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return nullptr;
    buffer.resize(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return nullptr;
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

// Whether the process runs with the Administrators group in force (elevated).
bool runsAsAdministrator()
{
    PSID administrators = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-32-544", &administrators))
        return false;
    const LocalMemory freed(administrators, &LocalFree);
    BOOL member = FALSE;
    return CheckTokenMembership(nullptr, administrators, &member) && member;
}

// Administrators, SYSTEM, TrustedInstaller; the user himself when he is an administrator
// (whatever he could write, he could also have written elsewhere).
bool trustedSid(PSID sid, PSID self, bool selfIsAdministrator)
{
    if (sidIs(sid, L"S-1-5-32-544") || sidIs(sid, L"S-1-5-18") ||
        sidIs(sid, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"))
        return true;
    // An administrator whose process is not elevated does not count as one here, so a file owned
    // by his personal account is refused then.
    return selfIsAdministrator && self && EqualSid(sid, self);
}

// Why the object with this owner and access list could hold what a user wrote; empty when it
// cannot.
std::string securityProblem(PSID owner, PACL dacl)
{
    std::vector<unsigned char> buffer;
    const PSID self = tokenUser(buffer);
    const bool selfIsAdministrator = runsAsAdministrator();
    // The owner comes first because he may rewrite the access list at will, whatever its entries
    // grant him.
    if (!owner || !trustedSid(owner, self, selfIsAdministrator))
        return "njen lastnik ni skrbnik računalnika";
    // A missing list grants everyone full access, unlike a list with no entries, which grants
    // nothing and passes the loop below.
    if (!dacl)
        return "dostop do nje ni omejen";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return "njenega seznama dovoljenj ni mogoče prebrati";
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only for what is made inside grants nothing on the object itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        // SidStart is only the first part of the identifier, which runs on past the structure
        // inside the list; hence its address is taken and the value is not copied.
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // One shared bit is enough. The usual read and execute mask 0x1200A9 has none of
        // kWriteRights and passes for ordinary users; the modify mask 0x1301BF has the write,
        // append and delete bits and is refused.
        if ((allowed->Mask & kWriteRights) && !trustedSid(sid, self, selfIsAdministrator))
            return "spreminjajo jo lahko tudi uporabniki, ki niso skrbniki";
    }
    return {};
}

} // namespace

std::string machineSettingsFolder()
{
    PWSTR folder = nullptr;
    std::string root;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder)))
        root = fromWide(folder);
    // Must run after a failed call as well; null is allowed.
    CoTaskMemFree(folder);
    if (root.empty())
        return {};
    // "C:\ProgramData" gets its separator here and ends as "C:\ProgramData\tovo\"; a root that
    // already ends in one is not given a second.
    if (root.back() != '\\')
        root += '\\';
    return root + "tovo\\";
}

Status checkAdministratorsOnly(std::string_view path)
{
    const std::string named(path);
    const std::string refused = "Nastavitev pisarne v " + named + " program ne upošteva: ";
    const std::wstring wide = toWide(path);
    // Reports on the entry itself and does not follow a link, which is what lets the reparse point
    // test below see one.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Taken at once, because a later system call may overwrite it.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Status::notFound(named + " ne obstaja.");
        return systemFailure(refused + "datoteke ni mogoče pregledati", windowsCause(error));
    }
    // A link would let its maker choose what is read.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Status::badValue(refused + "ni navadna datoteka.");
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            &owner, nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS)
        return systemFailure(refused + "njenih dovoljenj ni mogoče prebrati", windowsCause(got));
    // Owner and list are not freed on their own: both lie inside this one block, which stays until
    // the function returns.
    const LocalMemory freed(descriptor, &LocalFree);
    if (const std::string problem = securityProblem(owner, dacl); !problem.empty())
        return Status::badValue(refused + problem + ".");
    return {};
}

MachineRegistryValues readMachineRegistry(MachineRegistry place)
{
    const std::string name = machineRegistryName(place);
    const wchar_t* subkey =
        place == MachineRegistry::Policy ? L"Software\\Policies\\tovo" : L"Software\\tovo\\Office";
    // KEY_WOW64_64KEY makes a 32-bit build read the same 64-bit view of the registry as a 64-bit
    // one, not the redirected copy.
    HKEY key = nullptr;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return {Status::notFound(name + " ne obstaja."), {}};
    const std::string refused = "Nastavitev pisarne v " + name + " program ne upošteva: ";
    if (opened != ERROR_SUCCESS)
        return {systemFailure(refused + "ključa ni mogoče odpreti",
                              windowsCause(static_cast<DWORD>(opened))),
                {}};
    // Closes the key on every return below, the refusals included.
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> closed(key,
                                                                                      &RegCloseKey);

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Asks through the open handle, so the key that is judged is the very one whose values are
    // read afterwards.
    const DWORD got = GetSecurityInfo(key, SE_REGISTRY_KEY,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS)
        return {systemFailure(refused + "njegovih dovoljenj ni mogoče prebrati", windowsCause(got)),
                {}};
    const LocalMemory freed(descriptor, &LocalFree);
    if (std::string problem = securityProblem(owner, dacl); !problem.empty())
        return {Status::badValue(refused + problem + "."), {}};

    MachineRegistryValues read;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        // Both sizes are capacities going in and actual lengths coming out, so they must be set
        // afresh for each value; otherwise a short value would shrink the room for the next.
        DWORD nameSize = 256;
        DWORD type = 0;
        BYTE data[4096];
        DWORD dataSize = sizeof(data) - sizeof(wchar_t);
        const LSTATUS next =
            RegEnumValueW(key, index, valueName, &nameSize, nullptr, &type, data, &dataSize);
        if (next == ERROR_NO_MORE_ITEMS)
            break;
        // The index still advances, so an oversized value is left out without ending the
        // enumeration.
        if (next == ERROR_MORE_DATA)
            continue; // no office setting is that long
        // Values gathered so far are dropped: the caller gets the whole set or none.
        if (next != ERROR_SUCCESS)
            return {systemFailure(refused + "vrednosti ni mogoče prebrati",
                                  windowsCause(static_cast<DWORD>(next))),
                    {}};
        const std::string valueText = fromWide(std::wstring_view(valueName, nameSize));
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The size is in bytes and may or may not include a terminator: "abc" stored with one
            // is 8 bytes, so 4 characters, and the loop below trims it to 3. Variables such as
            // %TEMP% in a REG_EXPAND_SZ stay unexpanded.
            std::wstring text(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            read.values[valueText] = fromWide(text);
        } else if (type == REG_DWORD && dataSize == sizeof(DWORD)) {
            DWORD number = 0;
            memcpy(&number, data, sizeof(number));
            // The number 16 is stored as "16", so callers meet text only. Values of other types
            // are passed over without an error.
            read.values[valueText] = std::to_string(number);
        }
    }
    return read;
}

} // namespace platform
