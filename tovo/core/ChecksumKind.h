#pragma once
// The kinds of checksum of a file that a run makes or compares: the archive's fingerprint,
// the server's checksum of an upload, the files of a program update.

#include <QString>

namespace tovo {

enum class ChecksumKind
{
    Sha256,
    Sha1,
    Md5,
    Crc32, // the CRC-32 of ZIP
};

// The kind's name as the history stores it and the person reads it: "SHA-256", "SHA-1",
// "MD5", "CRC32".
QString checksumKindName(ChecksumKind kind);

} // namespace tovo
