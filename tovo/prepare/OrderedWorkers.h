#pragma once
// Jobs numbered 0, 1, 2, ... done by worker threads side by side and handed to the calling
// thread strictly in job order, so that the calling thread sees what doing them one after
// the other would show. The archive's packing (pieces of the tables deflated on every core)
// and its test (entries tested side by side) both run on it.
//
// - Workers take jobs in order. At most `window` jobs are taken and not yet released, so
//   what the jobs keep in their slots stays bounded whatever the number of jobs.
// - A job that ends with Outcome::Last is the last one handed out: no job after it is
//   started, and those under way learn from Job::needed() that they may give up.
// - An exception thrown by a job is caught on its worker and thrown again by next() on the
//   calling thread when that job's turn comes; a job never ends the program.
// - Every thread is joined before the object is gone, whatever ends its life: the end of
//   the work, an exception on the calling thread, or a failure while the threads start.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tovo {

class OrderedWorkers
{
public:
    enum class Outcome
    {
        Continue, // done; the jobs after it go on
        Last      // failed: nothing after this job is needed
    };

    struct Options
    {
        size_t jobs = 0;   // jobs 0 .. jobs-1
        int threads = 1;   // worker threads, at most one per job; 0: the calling thread does
                           // each job itself when next() asks for it
        size_t window = 1; // jobs taken but not yet released, at least 1
    };

    // One job as its worker sees it.
    class Job
    {
    public:
        size_t index() const { return m_index; }
        // The caller's slot that the job may use alone, from its start until the calling
        // thread releases it: index() % window().
        size_t slot() const { return m_index % m_owner.m_window; }
        // False once the job's outcome can no longer count (an earlier job was the last,
        // or the workers are stopping): a long job may ask between its steps and give up.
        bool needed() const;

    private:
        friend class OrderedWorkers;
        Job(const OrderedWorkers& owner, size_t index) : m_owner(owner), m_index(index) {}

        const OrderedWorkers& m_owner;
        size_t m_index;
    };

    // Does one job with the state of one worker.
    using Work = std::function<Outcome(const Job& job)>;
    // Makes the Work of one worker, with what the worker keeps from job to job (a
    // compressor, an open archive). Called on the worker's own thread right before its
    // first job, on several workers at once; an exception it throws counts as one of that
    // job. The Work is destroyed on the same thread.
    using MakeWork = std::function<Work()>;

    // Starts the workers at once. Threads that cannot be started are done without: with
    // none, the calling thread does the jobs.
    OrderedWorkers(const Options& options, MakeWork makeWork);
    // Stops: jobs under way are finished (Job::needed() turns false), no further one is
    // started; joins every thread.
    ~OrderedWorkers();

    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    // Worker threads that were started (0 when the calling thread does the jobs).
    int threadCount() const { return static_cast<int>(m_crew.threads.size()); }
    size_t window() const { return m_window; }

    // The index of the next job in order, once that job is done; calls `waiting` about
    // every 50 ms meanwhile (not when the calling thread does the job). Asked again before
    // release(), it gives the same job. std::nullopt after the last job, or after a job that
    // ended with Outcome::Last. Throws what the job threw; nothing is handed out after that.
    // An exception of `waiting` passes through, and the workers go on until they are
    // stopped.
    std::optional<size_t> next(const std::function<void()>& waiting = {});
    // Ends the turn of the job that next() gave: its slot is free for a later job.
    void release();

private:
    // Owns the threads and joins them in its destructor, so that no way out of the
    // constructor or the destructor leaves one running.
    struct Crew
    {
        explicit Crew(OrderedWorkers& owner) : owner(owner) {}
        ~Crew();
        Crew(const Crew&) = delete;
        Crew& operator=(const Crew&) = delete;

        OrderedWorkers& owner;
        std::vector<std::thread> threads;
    };

    void workerLoop();
    bool canTake() const;
    // Takes the next job and does it; false when there is none to take now. Called with
    // `lock` held; it is released while the job runs.
    bool doOne(std::unique_lock<std::mutex>& lock, Work& work);
    bool needed(size_t job) const;

    const size_t m_jobs;
    const size_t m_window;
    const MakeWork m_makeWork;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char> m_done; // per slot: its job is done and not yet released
    size_t m_nextToTake = 0;
    size_t m_nextToHand = 0;
    size_t m_stopAt; // no job at or after this one is started or handed out
    bool m_stopping = false;
    std::exception_ptr m_error; // thrown by job m_errorJob, the first in order that threw
    size_t m_errorJob = 0;
    Work m_ownWork; // the calling thread's, when it does the jobs itself

    Crew m_crew{*this}; // last: its threads use everything above
};

} // namespace tovo
