// Crash-safe replacement of a file's content, over each platform's replacement steps.
#include "platform/Paths.h"
#include "platform/ReplacementFile.h"

namespace platform {

Status writeFileAtomically(std::string_view path, std::string_view bytes, std::string& reason)
{
    ReplacementFile file;
    Status status = file.open(path);
    if (status) {
        status = file.write(bytes);
    }
    if (status) {
        status = file.commit();
    }
    if (!status) {
        reason = file.failureReason();
    }
    return status;
}

Status writeFileAtomically(std::string_view path, std::string_view bytes)
{
    std::string reason;
    return writeFileAtomically(path, bytes, reason);
}

} // namespace platform
