/*
 * Names the user by the real user id: 1000 gives "uid-1000".
 */
#include "platform/UserIdentity.h"

#include <unistd.h>

namespace platform {

std::string currentUserId()
{
    return "uid-" + std::to_string(static_cast<unsigned long>(getuid()));
}

bool localSocketNamesArePaths()
{
    return true;
}

} // namespace platform
