// errno values in the operator's words; the Win32 codes are in SystemError_win.cpp.
#include "platform/SystemError.h"

#include "platform/SystemPhrases.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace phrase {

// Both tables, errno and Win32, build their entries here, so a shared phrase comes with its kind
// and the system's text in one step.
SystemCause cause(Status::Kind kind, const char* phrase, std::string detail)
{
    return SystemCause{kind, phrase, std::move(detail)};
}

// Code 1234 gives "sistemska napaka št. 1234", so the operator still has a number to report.
std::string unknown(long code)
{
    return "sistemska napaka št. " + std::to_string(code);
}

} // namespace phrase

// Sorts by what a caller can do about the fault, not by code: several codes may share one phrase,
// and the kind decides what isNoSpace(), isNotFound() and mayPass() answer.
SystemCause systemCause(int errnoValue)
{
    using Kind = Status::Kind;
    using namespace phrase;
    // Copied at once, since a later strerror() call may overwrite the text it returned.
    std::string detail = std::strerror(errnoValue);
    switch (errnoValue) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return cause(Kind::NoSpace, kNoSpace, std::move(detail));
    case EFBIG:
        return cause(Kind::NoSpace, kTooLarge, std::move(detail));
    case ENOENT:
        return cause(Kind::NotFound, kMissing, std::move(detail));
    case EACCES:
    case EPERM:
        return cause(Kind::Io, kDenied, std::move(detail));
    case EROFS:
        return cause(Kind::Io, kWriteProtected, std::move(detail));
    // Busy makes mayPass() true, so these may be tried again. EWOULDBLOCK gets its own label only
    // where it differs from EAGAIN; two equal labels would not compile.
    case EAGAIN:
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return cause(Kind::Busy, kInUse, std::move(detail));
    case ENOTDIR:
        return cause(Kind::Io, kNotAFolder, std::move(detail));
    case EISDIR:
        return cause(Kind::Io, kAFolder, std::move(detail));
    case EEXIST:
        return cause(Kind::Io, kExists, std::move(detail));
    case ENOTEMPTY:
        return cause(Kind::Io, kFolderNotEmpty, std::move(detail));
#ifdef ELOOP
    case ELOOP:
        return cause(Kind::Io, kLink, std::move(detail));
#endif
    case ENAMETOOLONG:
        return cause(Kind::Io, kNameTooLong, std::move(detail));
    case EMFILE:
    case ENFILE:
        return cause(Kind::Io, kTooManyOpen, std::move(detail));
    case ENOMEM:
        return cause(Kind::Failed, kNoMemory, std::move(detail));
    case EIO:
        return cause(Kind::Io, kDeviceError, std::move(detail));
    case EXDEV:
        return cause(Kind::Io, kOtherDisk, std::move(detail));
    case ENXIO:
    case ENODEV:
        return cause(Kind::Io, kNoDevice, std::move(detail));
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef ENOTCONN
    case ENOTCONN:
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
        // Io and not Network, although the drive is remote: mayPass() stays false for these.
        return cause(Kind::Io, kNetworkDrive, std::move(detail));
    default:
        // Built directly, because the phrase is a fresh std::string and cause() takes a character
        // pointer.
        return SystemCause{Kind::Io, unknown(errnoValue), std::move(detail)};
    }
}

// With `what` "Mape ni mogoče odpreti" and EACCES the message reads "Mape ni mogoče odpreti:
// dostop ni dovoljen."; the colon and full stop are added here, so neither part may bring its own.
Status systemFailure(const std::string& what, const SystemCause& cause)
{
    return Status::of(cause.kind, what + ": " + cause.phrase + ".").withDetail(cause.detail);
}

Status systemFailure(const std::string& what, int errnoValue)
{
    return systemFailure(what, systemCause(errnoValue));
}

} // namespace platform
