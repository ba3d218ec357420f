#pragma once
// A run without a window ends at the person's request like one in the window: Ctrl+C,
// SIGINT and SIGTERM (POSIX), or the console's Ctrl+C, Ctrl+Break and close events
// (Windows), request the token for as long as the guard lives. The handler does nothing
// but set the token; the run stops at its next safe point and cleans up after itself.

#include "platform/CancelToken.h"

namespace platform {

class StopSignals
{
public:
    explicit StopSignals(CancelToken& token);
    ~StopSignals(); // the previous handling comes back

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

} // namespace platform
