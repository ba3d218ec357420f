#pragma once

#include <string>

namespace platform {

// The value of an environment variable as UTF-8; a variable that is not set or is empty
// reads as an empty text. The whole value is read, however long.
std::string readEnvironment(const char* name);

} // namespace platform
