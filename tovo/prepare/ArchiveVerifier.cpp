#include "tovo/prepare/ArchiveVerifier.h"

#include "tovo/prepare/ArchivePacker.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tovo {

namespace {

constexpr zip_uint64_t kReadChunk = 256 * 1024;
constexpr auto kWaitStep = std::chrono::milliseconds(50);

struct Percent
{
    std::function<void(int)> const* report;
    int last = -1;

    void set(qint64 done, qint64 total)
    {
        const int percent =
            total > 0 ? static_cast<int>(std::min<qint64>(done * 100 / total, 100)) : 100;
        if (percent != last) {
            last = percent;
            if (*report)
                (*report)(percent);
        }
    }
};

enum class Test : unsigned char
{
    Waiting,
    Running,
    Passed,
    Failed,
    Dropped // an earlier entry failed meanwhile, so this one's outcome does not count
};

// What the workers share with the calling thread; every field under `mutex`.
struct Testing
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Test> tests;
    std::vector<qint64> done; // bytes read per entry
    size_t nextEntry = 0;
    size_t stopAt = 0; // the first entry that failed; entries from here on are not taken
    int running = 0;   // workers still at work
};

// Reads one entry to its end; libzip checks the CRC only when a read returns 0. `read`
// is told every chunk's size and says whether to go on.
template <class Read>
bool testEntry(zip_t* za, zip_uint64_t index, const zip_stat_t& st, const QByteArray& password,
               std::vector<char>& buffer, Read read)
{
    if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE)
        return false;
    zip_file_t* zf = zip_fopen_index_encrypted(za, index, 0, password.constData());
    if (!zf)
        return false;
    const qint64 size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
    qint64 done = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
        if (!read(n)) {
            ok = false;
            break;
        }
    }
    if (zip_fclose(zf) != 0)
        ok = false;
    return ok && done == size;
}

// One worker: opens the archive on its own and tests entries in entry order until none
// is left before the first failure.
void testShare(const QByteArray& path, const QByteArray& password,
               const std::vector<zip_stat_t>& stats, Testing& t)
{
    int openError = 0;
    zip_t* za = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    std::vector<char> buffer(kReadChunk);
    std::unique_lock lock(t.mutex);
    while (t.nextEntry < t.stopAt) {
        const size_t i = t.nextEntry++;
        t.tests[i] = Test::Running;
        lock.unlock();
        t.changed.notify_all();
        const bool passed = za && testEntry(za, static_cast<zip_uint64_t>(i), stats[i], password,
                                            buffer, [&t, i](zip_int64_t n) {
                                                const std::lock_guard progress(t.mutex);
                                                t.done[i] += n;
                                                return i < t.stopAt;
                                            });
        lock.lock();
        if (i >= t.stopAt) {
            t.tests[i] = Test::Dropped;
        } else if (passed) {
            t.tests[i] = Test::Passed;
        } else {
            t.tests[i] = Test::Failed;
            t.stopAt = i;
        }
        t.changed.notify_all();
    }
    --t.running;
    lock.unlock();
    t.changed.notify_all();
    if (za)
        zip_discard(za);
}

// The calling thread's side: turns the workers' progress into the events of testing the
// entries one after the other, read by read, so that the operator sees what a test in
// entry order shows; it keeps up with the first entry whose test has not ended, until
// every worker has ended.
class EventReplay
{
public:
    EventReplay(const VerifyEvents& events, const std::vector<zip_stat_t>& stats, qint64 totalBytes)
        : m_events(events), m_stats(stats), m_totalBytes(totalBytes)
    {
    }

    void run(Testing& t)
    {
        std::unique_lock lock(t.mutex);
        for (;;) {
            const bool ended = t.running == 0;
            advance(lock, t);
            if (ended)
                return;
            t.changed.wait_for(lock, kWaitStep);
            if (m_events.waiting) {
                lock.unlock();
                m_events.waiting();
                lock.lock();
            }
        }
    }

    void finish() { m_total.set(1, 1); }

private:
    void advance(std::unique_lock<std::mutex>& lock, Testing& t)
    {
        while (m_current < t.tests.size()) {
            const Test test = t.tests[m_current];
            const qint64 done = t.done[m_current];
            if (test == Test::Waiting || test == Test::Dropped)
                return;
            lock.unlock();
            if (!m_started) {
                m_started = true;
                m_file = Percent{&m_events.filePercent};
                m_replayed = 0;
                if (m_events.startEntry)
                    m_events.startEntry();
                m_file.set(0, 1);
            }
            const zip_stat_t& st = m_stats[m_current];
            const qint64 size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
            while (m_replayed < done) {
                m_replayed = std::min(m_replayed + static_cast<qint64>(kReadChunk), done);
                m_file.set(m_replayed, size);
                m_total.set(m_before + m_replayed, m_totalBytes);
            }
            const bool passed = test == Test::Passed;
            if (passed) {
                m_file.set(1, 1);
                m_before += m_replayed;
                ++m_current;
                m_started = false;
            }
            lock.lock();
            if (!passed)
                return; // still running, or the first failure: nothing after it is shown
        }
    }

    const VerifyEvents& m_events;
    const std::vector<zip_stat_t>& m_stats;
    qint64 m_totalBytes;
    Percent m_file{&m_events.filePercent};
    Percent m_total{&m_events.totalPercent};
    size_t m_current = 0; // the first entry whose events are not all given
    bool m_started = false;
    qint64 m_replayed = 0; // bytes of the current entry whose reads were replayed
    qint64 m_before = 0;   // bytes of the entries before it
};

} // namespace

VerifyResult verifyArchive(const QString& archivePath, const QByteArray& password,
                           const VerifyEvents& events, const VerifyOptions& options)
{
    VerifyResult result;
    const QByteArray path = zipPathBytes(archivePath);
    int openError = 0;
    zip_t* za = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (!za)
        return result;
    result.opened = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    result.count = std::max<zip_int64_t>(count, 0);

    std::vector<zip_stat_t> stats(static_cast<size_t>(result.count));
    qint64 totalBytes = 0;
    bool statsOk = true;
    for (qint64 i = 0; i < result.count; ++i) {
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &stats[i]) != 0) {
            statsOk = false;
            result.firstBad = i;
            break;
        }
        if (stats[i].valid & ZIP_STAT_SIZE)
            totalBytes += static_cast<qint64>(stats[i].size);
    }
    zip_discard(za); // each worker reads the archive through its own handle

    result.sound = statsOk && result.count > 0;
    if (!result.sound)
        return result;

    const auto entries = static_cast<size_t>(result.count);
    Testing t;
    t.tests.assign(entries, Test::Waiting);
    t.done.assign(entries, 0);
    t.stopAt = entries;
    const int wanted = options.workers > 0 ? options.workers : archiveWorkerCount();
    const size_t workers = std::clamp<size_t>(static_cast<size_t>(wanted), 1, entries);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i) {
        {
            const std::lock_guard lock(t.mutex);
            ++t.running;
        }
        try {
            threads.emplace_back(testShare, std::cref(path), std::cref(password), std::cref(stats),
                                 std::ref(t));
        } catch (const std::system_error&) {
            const std::lock_guard lock(t.mutex);
            --t.running;
            break;
        }
    }
    EventReplay replay(events, stats, totalBytes);
    if (threads.empty()) {
        ++t.running; // no thread could start: test on this thread, then replay
        testShare(path, password, stats, t);
    }
    replay.run(t);
    for (std::thread& thread : threads)
        thread.join();

    if (t.stopAt < entries) {
        result.sound = false;
        result.firstBad = static_cast<qint64>(t.stopAt);
    } else {
        replay.finish();
    }
    return result;
}

} // namespace tovo
