#pragma once
// The person's request to stop a run: set by the window's "Prekini", by the close box, or by
// a signal or console event of a run without a window, and looked at by every step of the
// run at its next safe point. Setting and reading it is safe from any thread and from a
// signal handler.

#include <atomic>

namespace platform {

class CancelToken
{
public:
    void request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return m_requested.load(std::memory_order_relaxed); }
    // A new run starts unrequested.
    void reset() noexcept { m_requested.store(false, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler must set it");
    std::atomic<bool> m_requested{false};
};

} // namespace platform
