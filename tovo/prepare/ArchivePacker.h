#pragma once
// Writes the archive of a run with libzip: the given files as entries under their bare
// names, Deflate level 6, traditional PKWARE encryption. libzip writes a temporary file
// beside the archive and renames it on success, so the archive's name never holds half an
// archive; on failure the temporary file is removed.

#include "platform/Status.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace tovo {

struct PackFile
{
    QString name; // entry name: the file name without folder
    QString path; // where the data are read from
    qint64 size = 0;
    QDateTime modified;
};

struct PackEvents
{
    // An entry's data are about to be read for the first time; `name` is its entry name.
    std::function<void(const QString& name)> startFile;
    std::function<void(int percent)> filePercent;  // of the current entry's bytes
    std::function<void(int percent)> totalPercent; // of all entries' bytes
};

// The files of `workFolder` that are packed: regular files matching "*.dbf" without regard
// to case, not hidden, not system, ordered by name.
std::vector<PackFile> workFilesToPack(const QString& workFolder);

// Packs `files` into a new archive at `archivePath` (an existing file there is replaced).
// `password` must not be empty and `files` not empty (an archive without
// tables is never delivered). Fails with a clear message (never the password).
platform::Status packArchive(const QString& archivePath, const std::vector<PackFile>& files,
                             const QByteArray& password, const PackEvents& events);

// A path as libzip's open wants it.
QByteArray zipPathBytes(const QString& path);

} // namespace tovo
