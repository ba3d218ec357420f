#pragma once
// The system's error codes told in the operator's words: a short Slovenian cause ("na disku
// ni dovolj prostora") and the kind that callers act on, with the system's own text kept
// apart for the run's record. A message names what failed and where; the cause follows it.

#include "platform/Status.h"

#include <string>

namespace platform {

struct SystemCause
{
    Status::Kind kind = Status::Kind::Io;
    std::string phrase; // Slovenian, in lower case and without a full stop
    std::string detail; // the system's own text of the code, never shown
};

// The cause of an errno value (of POSIX calls, and of the C library on every platform).
SystemCause systemCause(int errnoValue);

#ifdef _WIN32
// The cause of a Win32 error code (GetLastError).
SystemCause windowsCause(unsigned long errorCode);
#endif

// The failure "<what>: <cause>." of the cause's kind, with the system's text as its detail.
// `what` is a Slovenian sentence without a full stop that names the file or folder
// ("Datoteke C:\KARVEN\TOVO.INI ni mogoče prebrati").
Status systemFailure(const std::string& what, const SystemCause& cause);
Status systemFailure(const std::string& what, int errnoValue);

} // namespace platform
