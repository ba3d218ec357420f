#pragma once
// Compresses the tables of an archive on every core: each table is cut into pieces that
// worker threads deflate at level 6 side by side, each piece primed with the 32 KiB of
// table data before it, so that the pieces joined in order form one Deflate stream of the
// table, as good as a stream made in one go. The pieces come out in table order, one at
// a time, to the thread that writes the archive. At most two pieces per worker are held
// at any time, so memory stays small whatever the table sizes.

#include "tovo/prepare/ArchivePacker.h"

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovo {

class PieceCompressor;

class DeflatePipeline
{
public:
    // One compressed piece of a table, valid until release().
    struct Piece
    {
        const QByteArray* data = nullptr; // Deflate data to be written as they are
        qint64 inputBytes = 0;            // table bytes that the piece holds
        quint32 crc = 0;                  // CRC-32 of those bytes alone
        bool first = false;               // the table's first piece
        bool last = false;                // the table's last piece: its stream ends here
        int zipError = 0;                 // a libzip error code when the piece failed
        int systemError = 0;              // errno of the failure, when it has one
    };

    // Starts the workers at once. `files` must outlive the pipeline.
    DeflatePipeline(const std::vector<PackFile>& files, const PackOptions& options);
    // Stops the workers (a piece in work is finished, nothing further is started).
    ~DeflatePipeline();

    DeflatePipeline(const DeflatePipeline&) = delete;
    DeflatePipeline& operator=(const DeflatePipeline&) = delete;

    int workerCount() const { return static_cast<int>(m_workers.size()); }

    // The next piece in table order; waits for it, calling `waiting` about every 50 ms
    // meanwhile. A failed piece is the last one handed out.
    const Piece& next(const std::function<void()>& waiting);
    // Frees the piece that next() gave, so that a worker may take a further one.
    void release();

private:
    struct Chunk
    {
        size_t file = 0;
        qint64 offset = 0;
        qint64 length = 0;
        bool first = false;
        bool last = false;
    };
    struct Slot
    {
        Piece piece;
        QByteArray data;
        bool ready = false;
    };

    Chunk chunkAt(size_t index) const;
    void work();
    // Takes the next piece and compresses it; false when there is none to take now.
    // Called with `lock` held; it is released while the piece is compressed.
    bool workOnce(std::unique_lock<std::mutex>& lock, PieceCompressor& compressor);
    void compress(const Chunk& chunk, Slot& slot, PieceCompressor& compressor);

    const std::vector<PackFile>& m_files;
    PackOptions m_options;
    std::vector<size_t> m_firstChunk; // per table: index of its first piece; then the total
    size_t m_chunkCount = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slot> m_slots; // piece i lives in slot i % size
    size_t m_nextToTake = 0;
    size_t m_nextToHand = 0;
    size_t m_stopAt = 0; // no piece at or after this index is started
    bool m_stopping = false;
    Piece m_noPiece;
    QByteArray m_noData;
    std::vector<std::thread> m_workers;
};

} // namespace tovo
