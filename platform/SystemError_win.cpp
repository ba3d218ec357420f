// Win32 error codes in the operator's words, with the causes that errno values share.
#include "platform/SystemError.h"

#include "platform/SystemPhrases.h"
#include "platform/WideText_win.h"

namespace platform {

// The Win32 counterpart of systemCause(): where both systems know a fault, phrase and kind agree,
// so callers need not ask which platform reported it. A new code belongs beside the codes of the
// same cause.
SystemCause windowsCause(unsigned long errorCode)
{
    using Kind = Status::Kind;
    using namespace phrase;
    std::string detail = errorText(static_cast<DWORD>(errorCode));
    switch (errorCode) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED, absent from some headers
        return cause(Kind::NoSpace, kNoSpace, std::move(detail));
    // Counts as NoSpace like EFBIG, so isNoSpace() is also true when the disk has room but cannot
    // hold a file of this size.
    case ERROR_FILE_TOO_LARGE:
        return cause(Kind::NoSpace, kTooLarge, std::move(detail));
    // A missing drive or folder answers isNotFound() just as a missing file does.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return cause(Kind::NotFound, kMissing, std::move(detail));
    case ERROR_ACCESS_DENIED:
        return cause(Kind::Io, kDenied, std::move(detail));
    case ERROR_WRITE_PROTECT:
        return cause(Kind::Io, kWriteProtected, std::move(detail));
    // Another program's open handle, lock or mapping may go away, hence Busy, for which mayPass()
    // is true.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return cause(Kind::Busy, kInUse, std::move(detail));
    case ERROR_DIRECTORY:
        return cause(Kind::Io, kFolderOrFile, std::move(detail));
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return cause(Kind::Io, kExists, std::move(detail));
    case ERROR_DIR_NOT_EMPTY:
        return cause(Kind::Io, kFolderNotEmpty, std::move(detail));
    case ERROR_CANT_RESOLVE_FILENAME:
        return cause(Kind::Io, kLink, std::move(detail));
    case ERROR_FILENAME_EXCED_RANGE:
        return cause(Kind::Io, kNameTooLong, std::move(detail));
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return cause(Kind::Io, kBadName, std::move(detail));
    case ERROR_TOO_MANY_OPEN_FILES:
        return cause(Kind::Io, kTooManyOpen, std::move(detail));
    // Failed and not NoSpace: memory ran out, not the disk.
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return cause(Kind::Failed, kNoMemory, std::move(detail));
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
        return cause(Kind::Io, kDeviceError, std::move(detail));
    case ERROR_NOT_SAME_DEVICE:
        return cause(Kind::Io, kOtherDisk, std::move(detail));
    // Io, so mayPass() is false, although the drive may become ready later.
    case ERROR_NOT_READY:
        return cause(Kind::Io, kNotReady, std::move(detail));
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_UNREACHABLE:
        // Io and not Network, as for the errno values of a lost network drive.
        return cause(Kind::Io, kNetworkDrive, std::move(detail));
    default:
        // long has 32 bits on Windows, so a code above 2147483647 is shown negative: 0x80070005
        // gives -2147024891.
        return SystemCause{Kind::Io, unknown(static_cast<long>(errorCode)), std::move(detail)};
    }
}

} // namespace platform
