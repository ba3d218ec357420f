#include "tovo/prepare/DeflatePipeline.h"

#include <QFile>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

namespace tovo {

namespace {

constexpr int kDeflateLevel = 6;
// Level 6 with a longer lazy search and a shorter one after a good match. Tables of
// fixed-width records are full of long matches: a run's archive comes out about half a per
// cent smaller than with level 6's own settings (and smaller than Info-ZIP's zip -6), with
// about 5 % less work. zlib resets the settings with the stream, so every piece sets them.
struct DeflateTuning
{
    int goodLength = 4;   // a match this long cuts the search for a better one to a quarter
    int maxLazy = 64;     // look one byte further for a longer match below this length
    int niceLength = 128; // a match this long ends the search
    int maxChain = 128;   // candidates tried per position
};
constexpr DeflateTuning kTuning;
constexpr qint64 kWindow = 32 * 1024; // what Deflate may refer back to
constexpr qint64 kLargestPiece = 64 * 1024 * 1024;

std::unique_ptr<QIODevice> openFromDisk(const PackFile& file)
{
    auto device = std::make_unique<QFile>(file.path);
    if (!device->open(QIODevice::ReadOnly)) {
        // Where QFile leaves no errno (Windows), a table that is gone is still told as such.
        if (errno == 0 && !QFile::exists(file.path))
            errno = ENOENT;
        return nullptr;
    }
    return device;
}

} // namespace

// What one worker keeps between pieces: its Deflate state and the table it reads.
class PieceCompressor
{
public:
    PieceCompressor()
    {
        m_ready = deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8,
                               Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~PieceCompressor()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    PieceCompressor(const PieceCompressor&) = delete;
    PieceCompressor& operator=(const PieceCompressor&) = delete;

    bool ready() const { return m_ready; }

    // Deflates `length` bytes after `primer` bytes of earlier data into `out`. A last piece
    // ends the stream; any other ends on a byte boundary so that the next one can follow.
    bool deflatePiece(const char* data, qint64 primer, qint64 length, bool last, QByteArray& out)
    {
        if (deflateReset(&m_stream) != Z_OK ||
            deflateTune(&m_stream, kTuning.goodLength, kTuning.maxLazy, kTuning.niceLength,
                        kTuning.maxChain) != Z_OK)
            return false;
        if (primer > 0 && deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef*>(data),
                                               static_cast<uInt>(primer)) != Z_OK)
            return false;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + primer));
        m_stream.avail_in = static_cast<uInt>(length);
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        out.resize(static_cast<qsizetype>(deflateBound(&m_stream, static_cast<uLong>(length))) +
                   16);
        qsizetype produced = 0;
        for (;;) {
            m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
            m_stream.avail_out = static_cast<uInt>(out.size() - produced);
            const int result = deflate(&m_stream, flush);
            produced = out.size() - static_cast<qsizetype>(m_stream.avail_out);
            if (result == Z_STREAM_ERROR)
                return false;
            if (last ? result == Z_STREAM_END : m_stream.avail_in == 0 && m_stream.avail_out > 0)
                break;
            if (m_stream.avail_out == 0)
                out.resize(out.size() * 2);
            else if (result == Z_BUF_ERROR)
                return false;
        }
        out.resize(produced);
        return true;
    }

    size_t file = static_cast<size_t>(-1); // the table `device` reads, if any
    std::unique_ptr<QIODevice> device;
    int openError = 0; // errno when `file` could not be opened
    QByteArray input;

private:
    z_stream m_stream{};
    bool m_ready = false;
};

DeflatePipeline::DeflatePipeline(const std::vector<PackFile>& files, const PackOptions& options)
    : m_files(files), m_options(options)
{
    m_options.pieceSize = std::clamp<qint64>(m_options.pieceSize, 1, kLargestPiece);
    if (!m_options.open)
        m_options.open = openFromDisk;
    m_firstChunk.reserve(m_files.size() + 1);
    for (const PackFile& file : m_files) {
        m_firstChunk.push_back(m_chunkCount);
        const qint64 size = std::max<qint64>(file.size, 0);
        m_chunkCount += std::max<size_t>(
            1, static_cast<size_t>((size + m_options.pieceSize - 1) / m_options.pieceSize));
    }
    m_firstChunk.push_back(m_chunkCount);

    const int wanted = m_options.workers > 0 ? m_options.workers : archiveWorkerCount();
    const size_t workers =
        std::clamp<size_t>(static_cast<size_t>(wanted), 1, std::max<size_t>(m_chunkCount, 1));
    // Two pieces per worker: one being compressed, one waiting to be written.
    m_slots.resize(2 * workers);
    OrderedWorkers::Options pool;
    pool.jobs = m_chunkCount;
    pool.threads = static_cast<int>(workers);
    pool.window = m_slots.size();
    m_workers.emplace(pool, [this] { return makeWork(); });
}

DeflatePipeline::Chunk DeflatePipeline::chunkAt(size_t index) const
{
    const auto after = std::upper_bound(m_firstChunk.begin(), m_firstChunk.end(), index);
    const auto file = static_cast<size_t>(after - m_firstChunk.begin()) - 1;
    const size_t within = index - m_firstChunk[file];
    Chunk chunk;
    chunk.file = file;
    chunk.offset = static_cast<qint64>(within) * m_options.pieceSize;
    chunk.length = std::clamp<qint64>(m_files[file].size - chunk.offset, 0, m_options.pieceSize);
    chunk.first = within == 0;
    chunk.last = index + 1 == m_firstChunk[file + 1];
    return chunk;
}

OrderedWorkers::Work DeflatePipeline::makeWork()
{
    auto compressor = std::make_shared<PieceCompressor>();
    return [this, compressor](const OrderedWorkers::Job& job) {
        // The slot is this job's alone until it is released: the piece that used it before
        // has been written.
        Slot& slot = m_slots[job.slot()];
        try {
            compress(chunkAt(job.index()), slot, *compressor);
        } catch (const std::bad_alloc&) {
            slot.piece.zipError = ZIP_ER_MEMORY;
        }
        // Nothing after a failed piece is needed.
        return slot.piece.zipError != 0 ? OrderedWorkers::Outcome::Last
                                        : OrderedWorkers::Outcome::Continue;
    };
}

void DeflatePipeline::compress(const Chunk& chunk, Slot& slot, PieceCompressor& compressor)
{
    Piece& piece = slot.piece;
    piece = Piece{};
    piece.inputBytes = chunk.length;
    piece.first = chunk.first;
    piece.last = chunk.last;
    slot.data.clear();
    const auto fail = [&piece](int zipError, int systemError) {
        piece.zipError = zipError;
        piece.systemError = systemError;
    };
    if (!compressor.ready())
        return fail(ZIP_ER_MEMORY, 0);

    if (compressor.file != chunk.file) {
        compressor.device.reset();
        compressor.file = chunk.file;
        errno = 0;
        compressor.device = m_options.open(m_files[chunk.file]);
        compressor.openError = compressor.device ? 0 : errno;
    }
    if (!compressor.device)
        return fail(ZIP_ER_OPEN, compressor.openError);

    // The table bytes before the piece prime the compressor, as if it had just read them.
    const qint64 primer = std::min(chunk.offset, kWindow);
    const qint64 wanted = primer + chunk.length;
    QIODevice& device = *compressor.device;
    compressor.input.resize(static_cast<qsizetype>(wanted));
    errno = 0;
    if (!device.seek(chunk.offset - primer))
        return fail(ZIP_ER_SEEK, errno);
    qint64 got = 0;
    while (got < wanted) {
        errno = 0;
        const qint64 n = device.read(compressor.input.data() + got, wanted - got);
        if (n < 0)
            return fail(ZIP_ER_READ, errno);
        if (n == 0)
            return fail(ZIP_ER_CHANGED, 0); // the table became shorter than it was listed
        got += n;
    }
    if (chunk.last) {
        char more = 0;
        errno = 0;
        const qint64 n = device.read(&more, 1);
        if (n < 0)
            return fail(ZIP_ER_READ, errno);
        if (n > 0)
            return fail(ZIP_ER_CHANGED, 0); // it grew: what was listed is no longer the table
        compressor.device.reset();
        compressor.file = static_cast<size_t>(-1);
    }

    piece.crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(compressor.input.constData() + primer),
              static_cast<uInt>(chunk.length)));
    if (!compressor.deflatePiece(compressor.input.constData(), primer, chunk.length, chunk.last,
                                 slot.data))
        return fail(ZIP_ER_INTERNAL, 0);
}

const DeflatePipeline::Piece& DeflatePipeline::next(const std::function<void()>& waiting)
{
    const std::optional<size_t> index = m_workers->next(waiting);
    if (!index) {
        // Asked past the end or past a failed piece: a caller's fault, never a hang.
        m_noPiece = Piece{};
        m_noPiece.zipError = ZIP_ER_INTERNAL;
        m_noPiece.data = &m_noData;
        return m_noPiece;
    }
    Slot& slot = m_slots[*index % m_slots.size()];
    slot.piece.data = &slot.data;
    return slot.piece;
}

void DeflatePipeline::release()
{
    m_workers->release();
}

} // namespace tovo
