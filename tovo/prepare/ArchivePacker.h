#pragma once
// Writes the archive of a run with libzip: the given files as entries under their bare
// names, Deflate level 6, encrypted with the installation's cipher (traditional PKWARE or
// WinZip AES-256, AE-2) and the archive password. The tables are compressed on
// every core (DeflatePipeline) while libzip encrypts and writes the entries in order.
// libzip writes a temporary file beside the archive and renames it on success, so the
// archive's name never holds half an archive; on failure the temporary file is removed.

#include "platform/Status.h"
#include "tovo/core/InstallSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <zip.h>

#include <functional>
#include <memory>
#include <vector>

namespace tovo {

struct PackFile
{
    QString name; // entry name: the file name without folder
    QString path; // where the data are read from
    qint64 size = 0;
    QDateTime modified;
};

// All events come on the thread that called packArchive, entry by entry in entry order.
struct PackEvents
{
    // An entry's data are about to be written for the first time; `name` is its entry name.
    std::function<void(const QString& name)> startFile;
    std::function<void(int percent)> filePercent;  // of the current entry's bytes
    std::function<void(int percent)> totalPercent; // of all entries' bytes
    // The calling thread waits for the workers; called about every 50 ms meanwhile.
    std::function<void()> waiting;
    // Asked before each piece of data goes to libzip: true stops the packing, which then
    // removes what it wrote and fails as cancelled.
    std::function<bool()> cancelled;
};

// Opens a table's data for reading; nullptr, with errno set, when it cannot be opened.
// Called on the worker threads, several at a time.
using OpenPackFile = std::function<std::unique_ptr<QIODevice>(const PackFile& file)>;

struct PackOptions
{
    int workers = 0;            // threads that compress; 0: one per processor
    qint64 pieceSize = 1 << 20; // table bytes compressed as one piece
    OpenPackFile open;          // empty: the file at PackFile::path
    ArchiveCipher cipher = ArchiveCipher::Traditional; // of every entry
};

// Worker threads used when the options leave it open: one per processor that the process
// may run on, at most 16.
int archiveWorkerCount();

// The files of `workFolder` that are packed: the tables (regular files matching "*.dbf"
// without regard to case) and the memo file beside each ("*.dbt", "*.fpt" with a table of
// the same name), not hidden, not system, ordered by name.
std::vector<PackFile> workFilesToPack(const QString& workFolder);

// Packs `files` into a new archive at `archivePath` (an existing file there is replaced).
// `password` must not be empty and `files` not empty (an archive without
// tables is never delivered). Fails with a clear message (never the password); a table
// that cannot be opened or read, or that changes size while it is packed, fails the whole
// archive, and then neither the archive nor a temporary file is left. An exception thrown by
// an event or by `options.open` is passed on once every worker has stopped (the archive is
// then not left either, unless it was already complete).
platform::Status packArchive(const QString& archivePath, const std::vector<PackFile>& files,
                             const QByteArray& password, const PackEvents& events,
                             const PackOptions& options = {});

// libzip's encryption method of `cipher`.
zip_uint16_t zipEncryptionMethod(ArchiveCipher cipher);

// A path as libzip's open wants it.
QByteArray zipPathBytes(const QString& path);

} // namespace tovo
