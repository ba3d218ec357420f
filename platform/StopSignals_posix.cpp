#include "platform/StopSignals.h"

#include <csignal>

namespace platform {

namespace {

// Read by the handler: a lock-free atomic pointer is all it touches.
std::atomic<CancelToken*> g_token{nullptr};
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

static_assert(std::atomic<CancelToken*>::is_always_lock_free, "read by a signal handler");

extern "C" void requestStop(int)
{
    if (CancelToken* token = g_token.load(std::memory_order_relaxed))
        token->request();
}

} // namespace

StopSignals::StopSignals(CancelToken& token)
{
    g_token.store(&token);
    struct sigaction action = {};
    action.sa_handler = &requestStop;
    sigemptyset(&action.sa_mask);
    // A write to the terminal or a wait that the signal interrupts goes on.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_token.store(nullptr);
}

} // namespace platform
