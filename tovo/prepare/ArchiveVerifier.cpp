#include "tovo/prepare/ArchiveVerifier.h"

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/OrderedWorkers.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tovo {

namespace {

constexpr zip_uint64_t kReadChunk = 256 * 1024; // inflated bytes per progress step
constexpr zip_uint64_t kCompressedChunk = 64 * 1024;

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
    Passed,
    Failed,   // damaged, in the clear, or not to be opened with the password
    NotOpened // the worker could not open the archive: an error, not damage
};

// What the workers leave for the calling thread, per entry.
struct Testing
{
    explicit Testing(size_t entries)
        : done(entries), tests(entries, Test::Failed), openErrors(entries)
    {
    }

    // Bytes read so far; the calling thread follows them while it waits.
    std::vector<std::atomic<qint64>> done;
    // How the test ended, and why the archive could not be opened for it: read once the
    // entry's job has been handed over.
    std::vector<Test> tests;
    std::vector<ZipError> openErrors;
};

// What one worker keeps from entry to entry.
struct Tester
{
    ZipArchive archive; // its own handle: libzip's handles are not shared between threads
    std::vector<unsigned char> compressed = std::vector<unsigned char>(kCompressedChunk);
    std::vector<unsigned char> inflated = std::vector<unsigned char>(kReadChunk);
    inflate_state inflate{}; // ISA-L's state: tens of kilobytes, kept off the stack
};

qint64 entrySize(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
}

// Reads one entry to its end: libzip decrypts it (and refuses a wrong password when it
// opens it), ISA-L inflates it and keeps the CRC-32 of what it inflated. The entry passes
// when its Deflate stream ends, no sooner and no later than the stored data, with the
// directory's size and CRC-32 (an AES entry's authentication code, checked by libzip at its
// end, in place of a CRC-32 that AE-2 leaves out). A stored entry is read as it is, with libzip's
// CRC check. `read` is told every chunk's size and says whether to go on.
template <class Read>
bool testEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const QByteArray& password,
               const std::optional<ArchiveCipher>& cipher, Tester& tester, Read read)
{
    if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE)
        return false;
    if (cipher && st.encryption_method != zipEncryptionMethod(*cipher))
        return false;
    // WinZip AES: AE-1 keeps the CRC-32, and it must then match; AE-2 (libzip's choice for
    // the smallest entries) leaves it out, and libzip then gives none.
    const bool aes = st.encryption_method == ZIP_EM_AES_128 ||
                     st.encryption_method == ZIP_EM_AES_192 ||
                     st.encryption_method == ZIP_EM_AES_256;
    const bool crcGiven = (st.valid & ZIP_STAT_CRC) && !(aes && st.crc == 0);
    if (!(st.valid & ZIP_STAT_COMP_METHOD) || (!crcGiven && !aes) ||
        (st.comp_method != ZIP_CM_DEFLATE && st.comp_method != ZIP_CM_STORE))
        return false;
    const bool deflated = st.comp_method == ZIP_CM_DEFLATE;
    const ZipFile file(zip_fopen_index_encrypted(archive, index, deflated ? ZIP_FL_COMPRESSED : 0,
                                                 password.constData()));
    if (!file)
        return false;
    inflate_state& state = tester.inflate;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP_NO_HDR; // raw Deflate, the CRC-32 of ZIP and gzip alike
    qint64 done = 0;
    for (;;) {
        const zip_int64_t n =
            zip_fread(file.get(), tester.compressed.data(), tester.compressed.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!deflated) {
            done += n;
            if (!read(n))
                return false;
            continue;
        }
        if (state.block_state == ISAL_BLOCK_FINISH) // data after the end of the stream
            return false;
        state.next_in = tester.compressed.data();
        state.avail_in = static_cast<uint32_t>(n);
        // Until this chunk is used up; a full output buffer may leave more to inflate.
        do {
            const uint32_t inBefore = state.avail_in;
            state.next_out = tester.inflated.data();
            state.avail_out = static_cast<uint32_t>(tester.inflated.size());
            if (isal_inflate(&state) != ISAL_DECOMP_OK)
                return false; // an invalid block, symbol or distance
            const auto inflated =
                static_cast<zip_int64_t>(tester.inflated.size() - state.avail_out);
            if (inflated == 0 && state.avail_in == inBefore &&
                state.block_state != ISAL_BLOCK_FINISH)
                return false; // no headway: never expected of a sound or a damaged stream
            done += inflated;
            if (done > entrySize(st))
                return false;
            if (inflated > 0 && !read(inflated))
                return false;
        } while (state.block_state != ISAL_BLOCK_FINISH &&
                 (state.avail_in > 0 || state.avail_out == 0));
        if (state.block_state == ISAL_BLOCK_FINISH && state.avail_in > 0)
            return false;
    }
    // What closing the entry would report: an error that the reads left behind (for a
    // stored entry, libzip's CRC check).
    if (zip_error_code_zip(zip_file_get_error(file.get())) != ZIP_ER_OK || done != entrySize(st))
        return false;
    return !deflated ||
           (state.block_state == ISAL_BLOCK_FINISH && (crcGiven ? state.crc == st.crc : aes));
}

// The work of one thread: the archive open on its own, and a read buffer.
OrderedWorkers::Work testerWork(const QByteArray& path, const QByteArray& password,
                                const std::vector<zip_stat_t>& stats, const VerifyOptions& options,
                                const OpenArchive& open, Testing& t)
{
    ZipError error;
    auto tester = std::make_shared<Tester>();
    tester->archive = open(path, error);
    if (!tester->archive) {
        // Not damage: the entries this worker takes end the test with the error.
        return [&t, error](const OrderedWorkers::Job& job) {
            t.tests[job.index()] = Test::NotOpened;
            t.openErrors[job.index()] = error;
            return OrderedWorkers::Outcome::Last;
        };
    }
    return [&t, &password, &stats, &options, tester](const OrderedWorkers::Job& job) {
        const size_t i = job.index();
        const bool passed =
            testEntry(tester->archive.get(), static_cast<zip_uint64_t>(i), stats[i], password,
                      options.cipher, *tester, [&t, &job, i](zip_int64_t n) {
                          t.done[i].fetch_add(n, std::memory_order_relaxed);
                          return job.needed();
                      });
        t.tests[i] = passed ? Test::Passed : Test::Failed;
        return passed ? OrderedWorkers::Outcome::Continue : OrderedWorkers::Outcome::Last;
    };
}

// The calling thread's side: turns the workers' reads into the events of testing the
// entries one after the other, read by read, so that the operator sees what a test in
// entry order shows.
class EventReplay
{
public:
    EventReplay(const VerifyEvents& events, const std::vector<zip_stat_t>& stats, qint64 totalBytes)
        : m_events(events), m_stats(stats), m_totalBytes(totalBytes)
    {
    }

    // The events of the entry's reads so far, its start first. While the entry is still being
    // tested only whole read steps are replayed, so that the events do not depend on when the
    // calling thread looked; once it has `ended`, the rest up to its last byte.
    void follow(size_t entry, qint64 done, bool ended)
    {
        if (!m_started) {
            m_started = true;
            m_file = Percent{&m_events.filePercent};
            m_replayed = 0;
            if (m_events.startEntry)
                m_events.startEntry();
            m_file.set(0, 1);
        }
        const qint64 size = entrySize(m_stats[entry]);
        const qint64 step = static_cast<qint64>(kReadChunk);
        while (m_replayed < done && (ended || done - m_replayed >= step)) {
            m_replayed = std::min(m_replayed + step, done);
            m_file.set(m_replayed, size);
            m_total.set(m_before + m_replayed, m_totalBytes);
        }
    }

    // The entry passed: its bar is full, and the next entry's events follow.
    void passed()
    {
        m_file.set(1, 1);
        m_before += m_replayed;
        m_started = false;
    }

    void finish() { m_total.set(1, 1); }

private:
    const VerifyEvents& m_events;
    const std::vector<zip_stat_t>& m_stats;
    qint64 m_totalBytes;
    Percent m_file{&m_events.filePercent};
    Percent m_total{&m_events.totalPercent};
    bool m_started = false;
    qint64 m_replayed = 0; // bytes of the current entry whose reads were replayed
    qint64 m_before = 0;   // bytes of the entries before it
};

} // namespace

ZipArchive openArchiveForTest(const QByteArray& path, ZipError& error)
{
    return openZip(path, ZIP_RDONLY | ZIP_CHECKCONS, error);
}

VerifyResult verifyArchive(const QString& archivePath, const QByteArray& password,
                           const VerifyEvents& events, const VerifyOptions& options)
{
    VerifyResult result;
    const QByteArray path = zipPathBytes(archivePath);
    const OpenArchive open = options.open ? options.open : OpenArchive(openArchiveForTest);
    std::vector<zip_stat_t> stats;
    qint64 totalBytes = 0;
    {
        ZipError error;
        const ZipArchive archive = open(path, error); // each worker opens its own
        if (!archive)
            return result;
        result.opened = true;
        result.count = std::max<zip_int64_t>(zip_get_num_entries(archive.get(), 0), 0);
        stats.resize(static_cast<size_t>(result.count));
        for (qint64 i = 0; i < result.count; ++i) {
            if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stats[i]) != 0) {
                result.firstBad = i;
                return result;
            }
            totalBytes += entrySize(stats[i]);
        }
    }
    if (result.count == 0)
        return result;

    const auto entries = static_cast<size_t>(result.count);
    Testing t(entries);
    EventReplay replay(events, stats, totalBytes);
    OrderedWorkers::Options pool;
    pool.jobs = entries;
    pool.threads = options.workers > 0 ? options.workers : archiveWorkerCount();
    // What a worker leaves per entry is small: no entry waits for an earlier one's turn.
    pool.window = entries;
    OrderedWorkers workers(pool,
                           [&] { return testerWork(path, password, stats, options, open, t); });

    size_t current = 0; // the first entry whose test has not ended, as the operator sees it
    const std::function<void()> waiting = [&] {
        replay.follow(current, t.done[current].load(std::memory_order_relaxed), false);
        if (events.waiting)
            events.waiting();
    };
    const auto stopped = [&] { return events.cancelled && events.cancelled(); };
    while (!stopped()) {
        const std::optional<size_t> entry = workers.next(waiting);
        if (!entry)
            break;
        current = *entry;
        if (t.tests[current] == Test::NotOpened) {
            result.error = zipFailure("Arhivske datoteke " + archivePath.toStdString() +
                                          " ni mogoče odpreti za kontrolo zapisa",
                                      t.openErrors[current]);
            return result;
        }
        replay.follow(current, t.done[current].load(std::memory_order_relaxed), true);
        if (t.tests[current] != Test::Passed) {
            result.firstBad = static_cast<qint64>(current);
            return result;
        }
        replay.passed();
        workers.release();
        ++current;
    }
    if (stopped()) {
        result.error = platform::Status::cancelled();
        return result;
    }
    result.sound = true;
    replay.finish();
    return result;
}

} // namespace tovo
