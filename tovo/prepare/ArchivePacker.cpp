#include "tovo/prepare/ArchivePacker.h"

#include "platform/Paths.h"

#include "tovo/prepare/DeflatePipeline.h"
#include "tovo/prepare/ZipError.h"
#include "tovo/prepare/ZipHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace tovo {

namespace {

struct PackProgress
{
    const PackEvents* events = nullptr;
    DeflatePipeline* pipeline = nullptr;
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    int lastTotalPercent = -1;
    bool cancelled = false; // the person stopped the packing
    // Thrown on this thread while libzip asked for data (by an event or a table's opener):
    // kept here, because no exception may cross libzip, and thrown again once it is done.
    std::exception_ptr error;

    void addBytes(qint64 n)
    {
        doneBytes += n;
        const int percent =
            totalBytes > 0 ? static_cast<int>(std::min<qint64>(doneBytes * 100 / totalBytes, 100))
                           : 100;
        if (percent != lastTotalPercent) {
            lastTotalPercent = percent;
            if (events->totalPercent)
                events->totalPercent(percent);
        }
    }
};

// The data of one entry, handed to libzip as a callback source of Deflate data that the
// pipeline has already compressed; libzip encrypts and writes them. libzip asks for them
// inside zip_close on the calling thread, entry by entry, which is when the per-file
// events happen.
struct EntrySource
{
    EntrySource(PackProgress& progress, const PackFile& file) : progress(&progress), file(&file)
    {
        zip_error_init(&error);
    }
    ~EntrySource() { zip_error_fini(&error); }
    EntrySource(const EntrySource&) = delete;
    EntrySource& operator=(const EntrySource&) = delete;

    PackProgress* progress;
    const PackFile* file;
    const DeflatePipeline::Piece* piece = nullptr; // held, not yet wholly handed to libzip
    qint64 pieceUsed = 0;
    qint64 read = 0;     // table bytes of the pieces handed over
    qint64 reported = 0; // table bytes counted in the total so far
    qint64 written = 0;  // compressed bytes handed over
    quint32 crc = 0;     // of the table bytes handed over
    bool finished = false;
    bool announced = false;
    int lastPercent = -1;
    zip_error_t error;

    void filePercent(int percent)
    {
        if (percent != lastPercent) {
            lastPercent = percent;
            if (progress->events->filePercent)
                progress->events->filePercent(percent);
        }
    }

    zip_int64_t fail(int zipError, int systemError)
    {
        zip_error_set(&error, zipError, systemError);
        return -1;
    }

    const DeflatePipeline::Piece& nextPiece()
    {
        pieceUsed = 0;
        piece = &progress->pipeline->next(progress->events->waiting);
        return *piece;
    }

    void pieceDone()
    {
        read += piece->inputBytes;
        crc = static_cast<quint32>(
            crc32_combine(crc, piece->crc, static_cast<z_off_t>(piece->inputBytes)));
        finished = piece->last;
        progress->pipeline->release();
        piece = nullptr;
    }

    // Table bytes written so far: those of the pieces handed over, and of the piece in
    // hand in proportion to its compressed bytes handed over, so that the bars move
    // smoothly within a piece.
    void reportProgress()
    {
        qint64 position = read;
        if (piece && !piece->data->isEmpty())
            position += piece->inputBytes * pieceUsed / piece->data->size();
        if (file->size > 0)
            filePercent(static_cast<int>(std::min<qint64>(position * 100 / file->size, 100)));
        progress->addBytes(position - reported);
        reported = position;
    }

    zip_int64_t readData(char* buffer, zip_uint64_t length)
    {
        if (!announced) {
            announced = true;
            if (progress->events->startFile)
                progress->events->startFile(file->name);
            filePercent(0);
        }
        if (progress->events->cancelled && progress->events->cancelled()) {
            progress->cancelled = true;
            return fail(ZIP_ER_CANCELLED, 0);
        }
        zip_uint64_t copied = 0;
        while (copied < length && !finished) {
            if (!piece)
                nextPiece();
            if (piece->zipError != 0)
                return fail(piece->zipError, piece->systemError);
            const auto available = static_cast<zip_uint64_t>(piece->data->size() - pieceUsed);
            const zip_uint64_t n = std::min(available, length - copied);
            std::memcpy(buffer + copied, piece->data->constData() + pieceUsed, n);
            copied += n;
            pieceUsed += static_cast<qint64>(n);
            if (pieceUsed == piece->data->size())
                pieceDone();
        }
        written += static_cast<qint64>(copied);
        reportProgress();
        return static_cast<zip_int64_t>(copied);
    }

    zip_int64_t handle(void* buffer, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            // A table that cannot be opened fails before its name is shown in the progress list.
            if (!finished && !piece && nextPiece().zipError == ZIP_ER_OPEN)
                return fail(piece->zipError, piece->systemError);
            return 0;
        case ZIP_SOURCE_READ:
            return readData(static_cast<char*>(buffer), length);
        case ZIP_SOURCE_CLOSE:
            if (finished)
                filePercent(100);
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t))
                return fail(ZIP_ER_INVAL, 0);
            auto* st = static_cast<zip_stat_t*>(buffer);
            zip_stat_init(st);
            st->size = static_cast<zip_uint64_t>(file->size);
            st->comp_method = ZIP_CM_DEFLATE; // already compressed: libzip takes it as it is
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
            if (file->modified.isValid()) {
                st->mtime = static_cast<time_t>(file->modified.toSecsSinceEpoch());
                st->valid |= ZIP_STAT_MTIME;
            }
            if (finished) {
                st->crc = crc;
                st->comp_size = static_cast<zip_uint64_t>(written);
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, buffer, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, static_cast<zip_source_cmd_t>(-1));
        default:
            return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    static zip_int64_t callback(void* self, void* buffer, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        auto* source = static_cast<EntrySource*>(self);
        try {
            return source->handle(buffer, length, command);
        } catch (...) {
            if (!source->progress->error)
                source->progress->error = std::current_exception();
            return source->fail(ZIP_ER_INTERNAL, 0);
        }
    }
};

std::string cannotWrite(const QString& archivePath)
{
    return "Arhivske datoteke " + archivePath.toStdString() + " ni mogoče zapisati: ";
}

// The archive's failure as libzip reports it for the archive as a whole.
platform::Status archiveFailure(const QString& archivePath, zip_t* archive)
{
    return zipFailure("Arhivske datoteke " + archivePath.toStdString() + " ni mogoče zapisati",
                      zipErrorOf(zip_get_error(archive)));
}

// The failure of one table's data, which libzip passes on as the archive's: it names the
// table too, because the fault is there and not in the archive.
platform::Status tableFailure(const QString& archivePath, const PackFile& file,
                              const ZipError& error)
{
    const platform::SystemCause cause = zipCause(error);
    const std::string name = file.name.toStdString();
    if (error.zip == ZIP_ER_CHANGED)
        return platform::Status::busy(cannotWrite(archivePath) + "tabelo " + name +
                                      " je med stiskanjem spremenil drug program.")
            .withDetail(cause.detail);
    return platform::Status::of(cause.kind, cannotWrite(archivePath) + "tabele " + name +
                                                " ni mogoče prebrati (" + cause.phrase + ").")
        .withDetail(cause.detail);
}

} // namespace

QByteArray zipPathBytes(const QString& path)
{
#ifdef _WIN32
    return path.toUtf8(); // libzip takes UTF-8 names on Windows
#else
    return QFile::encodeName(path);
#endif
}

zip_uint16_t zipEncryptionMethod(ArchiveCipher cipher)
{
    return cipher == ArchiveCipher::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
}

int archiveWorkerCount()
{
    // Each worker holds about 3 MiB (DeflatePipeline); 16 keep a run under 64 MiB.
    constexpr int kMostWorkers = 16;
    return std::clamp(QThread::idealThreadCount(), 1, kMostWorkers);
}

std::vector<PackFile> workFilesToPack(const QString& workFolder)
{
    const std::string folder = platform::addBackslash(workFolder.toStdString());
    auto stemOf = [](const QString& name) { return name.left(name.size() - 4).toLower(); };
    std::vector<PackFile> files;
    std::vector<PackFile> memos;
    QSet<QString> tableStems;
    for (const platform::FolderEntry& entry : platform::listFolder(folder)) {
        if (entry.isFolder || entry.isHidden || entry.isSystem)
            continue;
        const QString name = QString::fromStdString(entry.name);
        const bool table = name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive);
        const bool memo = name.endsWith(QLatin1String(".dbt"), Qt::CaseInsensitive) ||
                          name.endsWith(QLatin1String(".fpt"), Qt::CaseInsensitive);
        if (!table && !memo)
            continue;
        const QString path = QString::fromStdString(folder) + name;
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        PackFile file{name, path, info.size(), info.lastModified()};
        if (table) {
            tableStems.insert(stemOf(name));
            files.push_back(std::move(file));
        } else {
            memos.push_back(std::move(file));
        }
    }
    // A memo file goes with its table; one without a table beside it is no part of the data.
    for (PackFile& memo : memos) {
        if (tableStems.contains(stemOf(memo.name)))
            files.push_back(std::move(memo));
    }
    std::sort(files.begin(), files.end(), [](const PackFile& a, const PackFile& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return files;
}

platform::Status packArchive(const QString& archivePath, const std::vector<PackFile>& files,
                             const QByteArray& password, const PackEvents& events,
                             const PackOptions& options)
{
    if (password.isEmpty() || password.contains('\0'))
        return platform::Status::error(cannotWrite(archivePath) + "geslo za arhiv ni uporabno.");
    if (files.empty())
        return platform::Status::error(cannotWrite(archivePath) +
                                       "v delovni mapi ni nobene tabele za stiskanje.");
    const zip_uint16_t method = zipEncryptionMethod(options.cipher);
    // A libzip built without a cryptographic library writes no AES: say so before a file is made.
    if (zip_encryption_method_supported(method, 1) == 0)
        return platform::Status::error(cannotWrite(archivePath) +
                                       "ta namestitev programa ne zna šifrirati z AES-256 "
                                       "(ArchiveEncryption=aes256).");
    PackProgress progress;
    progress.events = &events;
    for (const PackFile& file : files)
        progress.totalBytes += file.size;
    // Declared before the archive: libzip calls the sources until it lets go of them.
    std::vector<std::unique_ptr<EntrySource>> sources;
    sources.reserve(files.size());

    ZipError openError;
    ZipArchive archive = openZip(zipPathBytes(archivePath), ZIP_CREATE | ZIP_TRUNCATE, openError);
    if (!archive)
        return zipFailure("Arhivske datoteke " + archivePath.toStdString() + " ni mogoče ustvariti",
                          openError);

    for (const PackFile& file : files) {
        sources.push_back(std::make_unique<EntrySource>(progress, file));
        ZipSource source(
            zip_source_function(archive.get(), &EntrySource::callback, sources.back().get()));
        if (!source)
            return archiveFailure(archivePath, archive.get());
        const QByteArray name = file.name.toUtf8();
        const zip_int64_t index =
            zip_file_add(archive.get(), name.constData(), source.get(), ZIP_FL_ENC_GUESS);
        if (index < 0)
            return archiveFailure(archivePath, archive.get());
        source.release(); // the archive has taken it over
        // The data come compressed at level 6 (DeflatePipeline); libzip only encrypts them.
        if (zip_file_set_encryption(archive.get(), static_cast<zip_uint64_t>(index), method,
                                    password.constData()) != 0)
            return archiveFailure(archivePath, archive.get());
    }

    DeflatePipeline pipeline(files, options);
    progress.pipeline = &pipeline;
    if (zip_close(archive.get()) != 0) {
        platform::Status status = archiveFailure(archivePath, archive.get());
        for (const std::unique_ptr<EntrySource>& source : sources) {
            if (zip_error_code_zip(&source->error) != ZIP_ER_OK) {
                status = tableFailure(archivePath, *source->file, zipErrorOf(&source->error));
                break;
            }
        }
        archive.reset(); // discarded: libzip's temporary file is removed
        if (progress.error)
            std::rethrow_exception(progress.error);
        if (progress.cancelled)
            return platform::Status::cancelled();
        return status;
    }
    archive.release(); // zip_close has freed it
    if (progress.error)
        std::rethrow_exception(progress.error);
    if (events.totalPercent && progress.lastTotalPercent != 100)
        events.totalPercent(100);
    return {};
}

} // namespace tovo
