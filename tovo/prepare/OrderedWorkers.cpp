#include "tovo/prepare/OrderedWorkers.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace tovo {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(50);

} // namespace

bool OrderedWorkers::Job::needed() const
{
    return m_owner.needed(m_index);
}

OrderedWorkers::OrderedWorkers(const Options& options, MakeWork makeWork)
    : m_jobs(options.jobs), m_window(std::max<size_t>(options.window, 1)),
      m_makeWork(std::move(makeWork)), m_done(m_window, 0), m_stopAt(m_jobs)
{
    const size_t threads = std::min(static_cast<size_t>(std::max(options.threads, 0)), m_jobs);
    // Reserved first: a vector that grows while threads run could not give them back to
    // be joined if it failed.
    m_crew.threads.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        try {
            m_crew.threads.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            break; // fewer workers; with none, next() does the jobs on the calling thread
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

OrderedWorkers::~OrderedWorkers() = default; // m_crew stops and joins the threads

OrderedWorkers::Crew::~Crew()
{
    {
        const std::lock_guard lock(owner.m_mutex);
        owner.m_stopping = true;
    }
    owner.m_changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

bool OrderedWorkers::canTake() const
{
    return !m_stopping && m_nextToTake < m_stopAt && m_nextToTake < m_nextToHand + m_window;
}

bool OrderedWorkers::needed(size_t job) const
{
    const std::lock_guard lock(m_mutex);
    return !m_stopping && job < m_stopAt;
}

void OrderedWorkers::workerLoop()
{
    Work work; // made before the first job, destroyed on this thread
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Nothing is left to take once the stop point is reached: it never moves back.
        m_changed.wait(lock,
                       [this] { return canTake() || m_stopping || m_nextToTake >= m_stopAt; });
        if (!doOne(lock, work))
            return;
    }
}

bool OrderedWorkers::doOne(std::unique_lock<std::mutex>& lock, Work& work)
{
    if (!canTake())
        return false;
    const size_t index = m_nextToTake++;
    lock.unlock();
    Outcome outcome = Outcome::Last;
    std::exception_ptr error;
    try {
        if (!work)
            work = m_makeWork();
        outcome = work(Job(*this, index));
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    m_done[index % m_window] = 1;
    if (error && (!m_error || index < m_errorJob)) {
        m_error = error;
        m_errorJob = index;
    }
    if (error || outcome == Outcome::Last)
        m_stopAt = std::min(m_stopAt, index + 1);
    m_changed.notify_all();
    return true;
}

std::optional<size_t> OrderedWorkers::next(const std::function<void()>& waiting)
{
    std::unique_lock lock(m_mutex);
    const size_t index = m_nextToHand;
    auto deadline = std::chrono::steady_clock::now() + kWaitStep;
    while (index < m_stopAt && !m_done[index % m_window]) {
        if (m_crew.threads.empty()) {
            if (!doOne(lock, m_ownWork))
                return std::nullopt; // cannot be while the job is neither done nor taken
        } else if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (waiting && !m_done[index % m_window]) {
                lock.unlock();
                waiting();
                lock.lock();
            }
            deadline = std::chrono::steady_clock::now() + kWaitStep;
        }
    }
    if (index >= m_stopAt)
        return std::nullopt;
    if (m_error && m_errorJob == index) {
        // The job's turn: its exception is the caller's now, and nothing follows it.
        m_stopAt = index;
        const std::exception_ptr error = std::exchange(m_error, nullptr);
        lock.unlock();
        m_changed.notify_all();
        std::rethrow_exception(error);
    }
    return index;
}

void OrderedWorkers::release()
{
    {
        const std::lock_guard lock(m_mutex);
        char& done = m_done[m_nextToHand % m_window];
        if (m_nextToHand >= m_stopAt || !done)
            return; // nothing handed out to release
        done = 0;
        ++m_nextToHand;
    }
    m_changed.notify_all();
}

} // namespace tovo
