#pragma once
// Compresses the tables of an archive on every core: each table is cut into pieces that
// worker threads deflate at level 6 (its search tuned for tables) side by side, each piece
// primed with the 32 KiB of table data before it, so that the pieces joined in order form
// one Deflate stream of the table, as good as a stream made in one go. The pieces come out
// in table order, one at a time, to the thread that writes the archive. At most two pieces
// per worker are held at any time, so memory stays small whatever the table sizes.

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/OrderedWorkers.h"

#include <QByteArray>

#include <functional>
#include <optional>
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
    ~DeflatePipeline() = default;

    DeflatePipeline(const DeflatePipeline&) = delete;
    DeflatePipeline& operator=(const DeflatePipeline&) = delete;

    int workerCount() const { return m_workers->threadCount(); }

    // The next piece in table order; waits for it, calling `waiting` about every 50 ms
    // meanwhile. A failed piece is the last one handed out. Throws what a table's opener
    // (PackOptions::open) or `waiting` threw.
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
    };

    Chunk chunkAt(size_t index) const;
    OrderedWorkers::Work makeWork();
    void compress(const Chunk& chunk, Slot& slot, PieceCompressor& compressor);

    const std::vector<PackFile>& m_files;
    PackOptions m_options;
    std::vector<size_t> m_firstChunk; // per table: index of its first piece; then the total
    size_t m_chunkCount = 0;
    std::vector<Slot> m_slots; // piece i lives in slot i % size, the workers' window
    Piece m_noPiece;
    QByteArray m_noData;
    std::optional<OrderedWorkers> m_workers; // last: its threads use everything above
};

} // namespace tovo
