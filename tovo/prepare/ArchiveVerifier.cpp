#include "tovo/prepare/ArchiveVerifier.h"

#include "tovo/prepare/ArchivePacker.h"

#include <zip.h>

#include <algorithm>
#include <vector>

namespace tovo {

namespace {

constexpr zip_uint64_t kReadChunk = 256 * 1024;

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

// Reads one entry to its end; libzip checks the CRC only when a read returns 0.
bool testEntry(zip_t* za, zip_uint64_t index, const zip_stat_t& st, const QByteArray& password,
               std::vector<char>& buffer, Percent& file, Percent& total, qint64& totalDone,
               qint64 totalBytes)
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
        totalDone += n;
        file.set(done, size);
        total.set(totalDone, totalBytes);
    }
    if (zip_fclose(zf) != 0)
        ok = false;
    return ok && done == size;
}

} // namespace

VerifyResult verifyArchive(const QString& archivePath, const QByteArray& password,
                           const VerifyEvents& events)
{
    VerifyResult result;
    int openError = 0;
    zip_t* za =
        zip_open(zipPathBytes(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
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

    result.sound = statsOk && result.count > 0;
    if (statsOk) {
        std::vector<char> buffer(kReadChunk);
        Percent total{&events.totalPercent};
        qint64 totalDone = 0;
        for (qint64 i = 0; i < result.count; ++i) {
            if (events.startEntry)
                events.startEntry();
            Percent file{&events.filePercent};
            file.set(0, 1);
            if (!testEntry(za, static_cast<zip_uint64_t>(i), stats[i], password, buffer, file,
                           total, totalDone, totalBytes)) {
                result.sound = false;
                result.firstBad = i;
                break;
            }
            file.set(1, 1);
        }
        if (result.sound)
            total.set(1, 1);
    }
    zip_discard(za);
    return result;
}

} // namespace tovo
