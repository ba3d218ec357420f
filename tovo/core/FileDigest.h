#pragma once
// The size and checksum of a file on disk, read in pieces: the archive's fingerprint after
// packing, the local side of an upload's server-side checksum, and the files of an update.

#include "platform/Status.h"
#include "tovo/core/ChecksumKind.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tovo {

struct FileDigest
{
    qint64 size = 0;   // the bytes read
    QByteArray digest; // raw bytes; a CRC-32 as its four bytes, most significant first

    // The digest in lower-case hex (a CRC-32 as eight digits).
    QByteArray hex() const { return digest.toHex(); }
};

// Reads the file at `path` and makes its `kind` of checksum. `pump`, when given, is called
// after each piece, so that the window keeps processing its events while a large file is
// read. Fails when the file cannot be opened or read (the message names the path).
platform::Result<FileDigest> digestOfFile(const QString& path, ChecksumKind kind,
                                          const std::function<void()>& pump = {});

} // namespace tovo
