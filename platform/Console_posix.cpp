/*
 * Passes UTF-8 bytes through unchanged and flushes after each write; joining a console is a no-op.
 */
#include "platform/Console.h"

namespace platform {

void useParentConsole() {}

void writeText(std::FILE* stream, std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

} // namespace platform
