/*
 * Copies the value out of getenv(), whose storage later environment changes may overwrite; a null
 * name reads as empty.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::string readEnvironment(const char* name)
{
    const char* value = name ? std::getenv(name) : nullptr;
    return value ? std::string(value) : std::string();
}

} // namespace platform
