/*
 * Decides on POSIX whether anyone but root could have written a settings file. The public check
 * first turns away missing, irregular and relative paths, then sends both the path as given and
 * its resolved form through a walk that climbs from the file to "/". The walk stops at the first
 * complaint, whose text ends up in the failure message. There is no registry here, so that query
 * answers NotFound for both places.
 */
#include "platform/MachineSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// A name without a slash and one directly under the root both give "/", so repeated calls on an
// absolute path end there: "/etc/tovo/x", "/etc/tovo", "/etc", "/".
std::string parentOf(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Why `entry` (a file or a folder on the way to the file) could hold what a user wrote;
// empty when it cannot.
std::string entryProblem(const std::string& entry, bool folder)
{
    struct stat st
    {
    };
    if (::stat(entry.c_str(), &st) != 0)
        return entry + " ni dosegljiva (" + std::strerror(errno) + ")";
    if (st.st_uid != 0)
        return entry + " ni v lasti skrbnika (root)";
    // Group write counts as open even when the group is root's own: mode 0775 leaves 0020 here and
    // is refused, 0755 leaves nothing.
    const bool openToOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (openToOthers && !(folder && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return entry + " lahko spreminjajo tudi drugi uporabniki";
    return {};
}

std::string chainProblem(const std::string& file)
{
    if (std::string problem = entryProblem(file, false); !problem.empty())
        return problem;
    // Whoever may write in a folder can swap what it holds, so "/" itself is judged too before the
    // walk ends.
    for (std::string folder = parentOf(file);; folder = parentOf(folder)) {
        if (std::string problem = entryProblem(folder, true); !problem.empty())
            return problem;
        if (folder == "/")
            return {};
    }
}

} // namespace

std::string machineSettingsFolder()
{
    return "/etc/tovo/";
}

Status checkAdministratorsOnly(std::string_view path)
{
    const std::string named(path);
    const std::string refused = "Nastavitev pisarne v " + named + " program ne upošteva: ";
    struct stat st
    {
    };
    if (::stat(named.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Status::notFound(named + " ne obstaja.");
        return Status::io(refused + "datoteke ni mogoče pregledati (" + std::strerror(errno) +
                          ").");
    }
    if (!S_ISREG(st.st_mode))
        return Status::badValue(refused + "ni navadna datoteka.");
    // The walk needs an absolute path: a relative "conf/x" would be climbed as "conf" and then
    // "/", skipping the folders between them.
    if (named.empty() || named.front() != '/')
        return Status::badValue(refused + "pot ni cela.");
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(named.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return Status::io(refused + "poti ni mogoče razrešiti (" + std::strerror(errno) + ").");
    // A link placed by someone else on the way is as bad as a file of his own.
    for (const std::string& chain : {named, std::string(resolved.get())})
        if (const std::string problem = chainProblem(chain); !problem.empty())
            return Status::badValue(refused + problem + ".");
    return {};
}

MachineRegistryValues readMachineRegistry(MachineRegistry place)
{
    return {Status::notFound(machineRegistryName(place) + " na tem sistemu ne obstaja."), {}};
}

} // namespace platform
