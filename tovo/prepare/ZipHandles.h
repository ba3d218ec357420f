#pragma once
// libzip's handles owned by std::unique_ptr. An archive handle that is let go is
// discarded: nothing is written, and an archive being written leaves no temporary file.
// Where an archive is written, zip_close is called on purpose, because its result says
// whether the archive exists; only after it succeeded is the handle released.

#include <zip.h>

#include <QByteArray>

#include <memory>
#include <string>

namespace tovo {

struct ZipDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// Closing an entry opened for reading; its read errors are asked with zip_file_get_error
// before it is let go.
struct ZipFileClose
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// A source that no archive has taken over yet.
struct ZipSourceFree
{
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

// zip_open: the archive at `path` (as zipPathBytes gives it), or null with libzip's words
// for why in `error`.
inline ZipArchive openZip(const QByteArray& path, int flags, std::string& error)
{
    int zipError = ZIP_ER_OK;
    ZipArchive archive(zip_open(path.constData(), flags, &zipError));
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, zipError); // takes errno for codes with a system part
        error = zip_error_strerror(&why);
        zip_error_fini(&why);
    }
    return archive;
}

} // namespace tovo
