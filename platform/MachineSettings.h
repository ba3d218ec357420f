#pragma once
// Settings that the computer's administrator owns and the users may only read: a file in the
// machine's settings folder and the registry's policy and installation places. Whatever a
// user could have written there (before or after the install) is refused, never read.

#include "platform/Status.h"

#include <map>
#include <string>
#include <string_view>

namespace platform {

// The machine's settings folder with a trailing separator: "%ProgramData%\tovo\" on Windows,
// "/etc/tovo/" elsewhere. Empty when the system names no such folder.
std::string machineSettingsFolder();

// Success when only the computer's administrators can have written the file at `path`:
// POSIX: the file (its links resolved) and every folder above it, both as named and as
// resolved, belong to root and are open for writing to nobody else (a folder with the
// sticky bit, such as /tmp, may be open to all: others cannot remove or rename root's
// entries in it). Windows: the owner is Administrators, SYSTEM or TrustedInstaller (or the
// user himself when he is an administrator) and no entry of the access list lets anyone
// else write, append, delete or change the list or the owner. NotFound when there is no
// such file; otherwise a failed Status that names the file and says why, in Slovenian.
Status checkAdministratorsOnly(std::string_view path);

// The two registry places of the office's settings.
enum class MachineRegistry
{
    Policy,      // HKLM\Software\Policies\tovo: Group Policy
    Installation // HKLM\Software\tovo\Office: the installer's properties
};

// The place's name as an administrator finds it ("HKLM\Software\Policies\tovo").
inline std::string machineRegistryName(MachineRegistry place)
{
    return place == MachineRegistry::Policy ? "HKLM\\Software\\Policies\\tovo"
                                            : "HKLM\\Software\\tovo\\Office";
}

// The values of a registry place: every value's name and its text (a number in decimal).
struct MachineRegistryValues
{
    // Ok with the values; NotFound when the place does not exist (always so where there is
    // no registry); any other failure when the key is open to users' writes, naming it.
    Status status;
    std::map<std::string, std::string> values;
};
MachineRegistryValues readMachineRegistry(MachineRegistry place);

} // namespace platform
