// The ordered worker pool under the archive's packing and test: jobs come to the calling
// thread in job order whatever the threads and the window, a failed job is the last one
// handed out, exceptions of jobs and of the calling thread are passed on, and every thread
// has ended before the pool is gone.

#include "tovo/prepare/OrderedWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tovo::OrderedWorkers;

// Counts the workers' states made and destroyed: equal once every worker has ended.
struct Census
{
    // Atomic because workers on several threads may count at the same time.
    std::atomic<int> made{0};
    std::atomic<int> gone{0};
};

// Held through a shared pointer by each job function, so copies of the function share one token
// and a worker's state is counted once, however often the function is copied.
struct Token
{
    explicit Token(Census& census) : census(census) { ++census.made; }
    ~Token() { ++census.gone; }
    // A reference, so the census has to outlive the pool; the tests declare it first.
    Census& census;
};

// Gives each job its own value and never the -1 of an unused slot: job 0 gives 7, job 3 gives 16.
long valueOf(size_t job)
{
    return static_cast<long>(job * job + 7);
}

struct OrderCase
{
    // 0 is allowed: the pool then reports no threads and still hands out each job.
    int threads;
    // How many jobs may be started and not yet released by the calling thread.
    size_t window;
};

class InOrder : public testing::TestWithParam<OrderCase>
{
};

// Runs 40 jobs through the pool and checks order, slots, window and the end of the workers for one
// pair of thread count and window.
TEST_P(InOrder, EveryJobComesInOrderWithItsSlotWithinTheWindow)
{
    const OrderCase c = GetParam();
    constexpr size_t kJobs = 40;
    Census census;
    // One place per job in the window, reused in turn: with a window of 6, job 8 writes slot 2. A
    // job started too early would overwrite a value not yet read.
    std::vector<long> slots(c.window, -1);
    std::atomic<size_t> released{0};
    std::atomic<bool> outsideWindow{false};
    std::atomic<bool> secondDone{false};
    // With two threads and room for two jobs, job 0 ends only after job 1: the calling
    // thread must still get job 0 first.
    const bool holdFirst = c.threads >= 2 && c.window >= 2;
    std::vector<size_t> handed;
    {
        // The outer function makes a worker's state and returns the function that runs its jobs,
        // so the token lives as long as that function.
        OrderedWorkers workers({kJobs, c.threads, c.window}, [&] {
            auto token = std::make_shared<Token>(census);
            return [&, token](const OrderedWorkers::Job& job) {
                // With 2 jobs released and a window of 3, jobs up to index 4 may run; index 5
                // would be too early.
                if (job.index() >= released.load() + c.window)
                    outsideWindow = true;
                // The wait needs a second thread and a second place in the window. Without them
                // job 1 could not start, and job 0 would wait forever.
                if (job.index() == 0 && holdFirst)
                    secondDone.wait(false);
                slots[job.slot()] = valueOf(job.index());
                if (job.index() == 1) {
                    // The value is set before the notification, so a job 0 that starts waiting
                    // later sees it and does not block.
                    secondDone = true;
                    secondDone.notify_all();
                }
                return OrderedWorkers::Outcome::Continue;
            };
        });
        EXPECT_EQ(workers.threadCount(), c.threads);
        EXPECT_EQ(workers.window(), c.window);
        while (const std::optional<size_t> job = workers.next()) {
            handed.push_back(*job);
            // next() does not move on by itself: until release() it returns the same job.
            EXPECT_EQ(workers.next(), job) << "asked again before release";
            EXPECT_EQ(slots[*job % c.window], valueOf(*job)) << "job " << *job;
            ++released; // before release(): a job may start as soon as it returns
            workers.release();
        }
        // The end is lasting; asking once more gives no job either.
        EXPECT_EQ(workers.next(), std::nullopt);
    }
    std::vector<size_t> expected(kJobs);
    for (size_t i = 0; i < kJobs; ++i)
        expected[i] = i;
    EXPECT_EQ(handed, expected);
    EXPECT_FALSE(outsideWindow) << "a job started beyond the window";
    // One state is made even with 0 threads, and never more than one per thread: 0 threads allow
    // exactly one, 8 threads between one and eight. The counts are read after the inner block,
    // when the pool is gone.
    EXPECT_GE(census.made, 1);
    EXPECT_LE(census.made, std::max(c.threads, 1));
    EXPECT_EQ(census.gone, census.made) << "a worker outlived the pool";
}

// Covers no thread at all, a window of one job, and more threads than places in the window, as
// with 4 threads and a window of 3.
INSTANTIATE_TEST_SUITE_P(ThreadsAndWindows, InOrder,
                         testing::Values(OrderCase{0, 1}, OrderCase{0, 4}, OrderCase{1, 1},
                                         OrderCase{1, 4}, OrderCase{2, 2}, OrderCase{3, 6},
                                         OrderCase{4, 3}, OrderCase{8, 16}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             return std::to_string(info.param.threads) + "threads_window" +
                                    std::to_string(info.param.window);
                         });

// An index of -1 matches no job, so a case names only the events it wants.
struct StopCase
{
    const char* name;
    int last = -1;     // the job that ends with Outcome::Last
    int throwsAt = -1; // the job that throws
    bool makeThrows = false;
    int waitsAt = -1;  // a job that goes on until it is no longer needed
    // A job that ends with Last still counts, one that throws does not: last 3 gives 4 jobs (0 to
    // 3), a throw at 3 gives 3 jobs (0 to 2).
    size_t handed = 0; // jobs handed out before the end
    bool throws = false;
};

class Stops : public testing::TestWithParam<StopCase>
{
};

// Plays each case with no, one and three threads; jobs handed out and exception must be the same
// for all of them.
TEST_P(Stops, NothingAfterTheFirstFailureAndItsExceptionComesInTurn)
{
    const StopCase& c = GetParam();
    constexpr size_t kJobs = 12;
    for (int threads : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Census census;
        std::vector<size_t> handed;
        bool thrown = false;
        {
            OrderedWorkers workers({kJobs, threads, 8}, [&]() -> OrderedWorkers::Work {
                auto token = std::make_shared<Token>(census);
                // Thrown after the token is made, so a state that fails halfway is counted as made
                // and, on unwinding, as gone.
                if (c.makeThrows)
                    throw std::runtime_error("no worker");
                return [&c, token](const OrderedWorkers::Job& job) {
                    const int index = static_cast<int>(job.index());
                    // The waiting job lies behind the one that ends the run, so it stops being
                    // needed once that one has ended. Placed before it, the loop would never
                    // finish.
                    if (index == c.waitsAt) {
                        while (job.needed())
                            std::this_thread::yield();
                    }
                    if (index == c.throwsAt)
                        throw std::runtime_error("job " + std::to_string(index));
                    return index == c.last ? OrderedWorkers::Outcome::Last
                                           : OrderedWorkers::Outcome::Continue;
                };
            });
            try {
                while (const std::optional<size_t> job = workers.next()) {
                    handed.push_back(*job);
                    workers.release();
                }
            } catch (const std::runtime_error& e) {
                // The job's exception arrives from next() on the calling thread, and only after
                // the jobs before it have been handed out.
                thrown = true;
                EXPECT_EQ(e.what(), c.makeThrows ? std::string("no worker")
                                                 : "job " + std::to_string(c.throwsAt));
                // After the exception the pool is finished and hands out no further job.
                EXPECT_EQ(workers.next(), std::nullopt) << "a job after the exception";
            }
        }
        std::vector<size_t> expected(c.handed);
        for (size_t i = 0; i < c.handed; ++i)
            expected[i] = i;
        EXPECT_EQ(handed, expected);
        EXPECT_EQ(thrown, c.throws);
        EXPECT_EQ(census.gone, census.made) << "a worker outlived the pool";
    }
}

// Where two jobs fail, the lower index decides: a throw at 5 behind a last job 3 is dropped, a
// throw at 3 ahead of a last job 5 is passed on.
INSTANTIATE_TEST_SUITE_P(
    Failures, Stops,
    testing::Values(StopCase{"job 3 is the last", 3, -1, false, 6, 4, false},
                    StopCase{"job 0 is the last", 0, -1, false, 6, 1, false},
                    StopCase{"the final job is the last", 11, -1, false, -1, 12, false},
                    StopCase{"job 3 throws", -1, 3, false, 6, 3, true},
                    StopCase{"job 0 throws", -1, 0, false, 6, 0, true},
                    StopCase{"the final job throws", -1, 11, false, -1, 11, true},
                    StopCase{"job 5 throws after job 3 was the last", 3, 5, false, 6, 4, false},
                    StopCase{"job 3 throws before job 5 is the last", 5, 3, false, 6, 3, true},
                    StopCase{"a worker cannot be made", -1, -1, true, -1, 0, true}),
    [](const testing::TestParamInfo<StopCase>& info) {
        // Turns spaces into underscores, since googletest allows only letters, digits and
        // underscores: "job 3 throws" becomes job_3_throws.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Forces both orders of two failing jobs through atomic flags instead of sleeps, and expects job
// 3's exception each time.
TEST(OrderedWorkersExceptions, EarlierJobsExceptionWinsWhicheverIsThrownFirst)
{
    struct Case
    {
        const char* name;
        bool laterFirst; // job 5 throws before job 3, or after it
    };
    const Case cases[] = {{"job 5 throws first", true}, {"job 3 throws first", false}};
    // Jobs 3 and 5 run side by side: two threads at least.
    for (const Case& c : cases) {
        for (int threads : {2, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            std::atomic<bool> fifthStarted{false};
            std::atomic<bool> fifthThrown{false};
            std::vector<size_t> handed;
            std::string thrown;
            {
                OrderedWorkers workers({12, threads, 8}, [&] {
                    return [&](const OrderedWorkers::Job& job) {
                        if (job.index() == 3) {
                            // Waits until job 5 is running, so both jobs are under way when the
                            // first of them fails. The window of 8 has room for both from the
                            // start.
                            fifthStarted.wait(false);
                            if (c.laterFirst)
                                fifthThrown.wait(false);
                            throw std::runtime_error("job 3");
                        }
                        if (job.index() == 5) {
                            fifthStarted = true;
                            fifthStarted.notify_all();
                            // Not needed once job 3 has failed.
                            while (!c.laterFirst && job.needed())
                                std::this_thread::yield();
                            // Set just before the throw, since nothing after it would run. In the
                            // first case this lets job 3 go on to its own failure.
                            fifthThrown = true;
                            fifthThrown.notify_all();
                            throw std::runtime_error("job 5");
                        }
                        return OrderedWorkers::Outcome::Continue;
                    };
                });
                try {
                    while (const std::optional<size_t> job = workers.next()) {
                        handed.push_back(*job);
                        workers.release();
                    }
                } catch (const std::runtime_error& e) {
                    thrown = e.what();
                }
            }
            // The jobs before the failure are handed out in full; job 4 may well have ended, but
            // it lies behind job 3 and is dropped.
            EXPECT_EQ(handed, (std::vector<size_t>{0, 1, 2}));
            EXPECT_EQ(thrown, "job 3");
        }
    }
}

enum class Leave
{
    AfterAJob,    // the calling thread throws between next() and release()
    WhileWaiting, // the waiting callback throws
};

struct LeaveCase
{
    const char* name;
    Leave leave;
};

class CallerLeaves : public testing::TestWithParam<LeaveCase>
{
};

// The calling thread leaves by an exception while jobs are still running; the exception must pass
// through and the pool must still end its workers.
TEST_P(CallerLeaves, ExceptionOfTheCallingThreadPassesAndTheWorkersEnd)
{
    const LeaveCase& c = GetParam();
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Census census;
        std::atomic<bool> waited{false};
        std::vector<size_t> handed;
        // The pool lives inside this function, so the exception destroys it while unwinding and
        // the census can be checked afterwards.
        const auto run = [&] {
            OrderedWorkers workers({10, threads, 8}, [&] {
                auto token = std::make_shared<Token>(census);
                return [&, token](const OrderedWorkers::Job& job) {
                    // Job 0 waits for the calling thread to have waited; job 4 for the
                    // pool to stop.
                    if (job.index() == 0 && c.leave == Leave::WhileWaiting)
                        waited.wait(false);
                    // Within the window from the start, so it may be running when the caller
                    // leaves. If the pool did not declare it needless, its end would wait for this
                    // loop forever.
                    if (job.index() == 4) {
                        while (job.needed())
                            std::this_thread::yield();
                    }
                    return OrderedWorkers::Outcome::Continue;
                };
            });
            // Handed to next(), which calls it while the wanted job is not ready. Job 0 is held
            // back, so that moment is certain to come.
            const auto waiting = [&] {
                if (c.leave != Leave::WhileWaiting)
                    return;
                // Frees job 0 before throwing; otherwise the worker would stay blocked and the
                // pool could not end.
                waited = true;
                waited.notify_all();
                throw std::logic_error("the window was closed");
            };
            while (const std::optional<size_t> job = workers.next(waiting)) {
                handed.push_back(*job);
                // Thrown before release(), so job 2 is already noted and the expected list is 0,
                // 1, 2. In the other case job 0 was never ready and the list stays empty.
                if (*job == 2 && c.leave == Leave::AfterAJob)
                    throw std::logic_error("the window was closed");
                workers.release();
            }
        };
        EXPECT_THROW(run(), std::logic_error);
        const std::vector<size_t> expected =
            c.leave == Leave::AfterAJob ? std::vector<size_t>{0, 1, 2} : std::vector<size_t>{};
        EXPECT_EQ(handed, expected);
        EXPECT_EQ(census.gone, census.made) << "a worker outlived the pool";
    }
}

INSTANTIATE_TEST_SUITE_P(Consumer, CallerLeaves,
                         testing::Values(LeaveCase{"AfterAJob", Leave::AfterAJob},
                                         LeaveCase{"WhileWaiting", Leave::WhileWaiting}),
                         [](const testing::TestParamInfo<LeaveCase>& info) {
                             return std::string(info.param.name);
                         });

// Four threads are asked for, but with no jobs none is started and the function that makes a
// worker's state is never called.
TEST(OrderedWorkersEdges, NoJobsHandsOutNothingAndStartsNoThread)
{
    Census census;
    {
        OrderedWorkers workers({0, 4, 2}, [&] {
            auto token = std::make_shared<Token>(census);
            return
                [token](const OrderedWorkers::Job&) { return OrderedWorkers::Outcome::Continue; };
        });
        EXPECT_EQ(workers.threadCount(), 0);
        EXPECT_EQ(workers.next(), std::nullopt);
    }
    EXPECT_EQ(census.made, 0);
}

} // namespace
