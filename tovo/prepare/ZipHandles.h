#pragma once
// libzip's handles owned by std::unique_ptr. An archive handle that is let go is
// discarded: nothing is written, and an archive being written leaves no temporary file.
// Where an archive is written, zip_close is called on purpose, because its result says
// whether the archive exists; only after it succeeded is the handle released.
// libzip's types are only declared here, so that no user of this header sees libzip.

#include <QByteArray>

#include <memory>
#include <string>

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;
typedef struct zip_source zip_source_t;

namespace tovo {

struct ZipDiscard
{
    void operator()(zip_t* archive) const;
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// Closes an entry opened for reading. What closing would report is asked with
// zip_file_get_error before the entry is let go.
struct ZipFileClose
{
    void operator()(zip_file_t* file) const;
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// A source that no archive has taken over yet.
struct ZipSourceFree
{
    void operator()(zip_source_t* source) const;
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

struct ZipError;

// zip_open with `flags`: the archive at `path` (as zipPathBytes gives it), or null with
// libzip's codes for why in `error`.
ZipArchive openZip(const QByteArray& path, int flags, ZipError& error);

} // namespace tovo
