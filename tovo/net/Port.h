#pragma once
// The port of an account: a decimal integer from 1 to 65535.

#include "platform/Status.h"

#include <QString>

namespace tovo {

inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;

// The port that `text` writes (blanks around it and a sign allowed, as in every number of an
// account). A failed Result names `what` and never the value: "<what> ni veljavno celo
// število." for no integer, "<what> ni veljavna." for one outside the range.
platform::Result<int> parsePort(const QString& text, const QString& what);

} // namespace tovo
