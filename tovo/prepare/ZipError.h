#pragma once
// libzip's errors told in the operator's words: the cause ("arhiv je poškodovan", "na disku
// ni dovolj prostora") with the kind that callers act on, and libzip's own words kept apart
// as the failure's detail. libzip's types are only declared here.

#include "platform/Status.h"
#include "platform/SystemError.h"

#include <string>

typedef struct zip_error zip_error_t;

namespace tovo {

// A libzip error as its two codes: what failed (ZIP_ER_...) and, where the system failed, its
// errno (0 when the error has no system part).
struct ZipError
{
    int zip = 0;
    int system = 0;
};

ZipError zipErrorOf(const zip_error_t* error);

// The cause of `error`: the system's cause where the system failed, else the archive's.
platform::SystemCause zipCause(const ZipError& error);

// The failure "<what>: <cause>." of the cause's kind, with libzip's words as its detail.
// `what` is a Slovenian sentence without a full stop that names the archive or the table.
platform::Status zipFailure(const std::string& what, const ZipError& error);

} // namespace tovo
