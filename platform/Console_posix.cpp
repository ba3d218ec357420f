/*
 * Sends text out as its UTF-8 bytes, flushed with each write so that it appears at once.
 */
#include "platform/Console.h"

#include <unistd.h>

namespace platform {

void useParentConsole() {}

bool isTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void writeText(std::FILE* stream, std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

} // namespace platform
