/*
 * Gives a checksum kind its fixed name, with CRC32 after the switch so that every path returns a
 * text.
 */
#include "tovo/core/ChecksumKind.h"

namespace tovo {

QString checksumKindName(ChecksumKind kind)
{
    switch (kind) {
    case ChecksumKind::Sha256:
        return QStringLiteral("SHA-256");
    case ChecksumKind::Sha1:
        return QStringLiteral("SHA-1");
    case ChecksumKind::Md5:
        return QStringLiteral("MD5");
    case ChecksumKind::Crc32:
        break;
    }
    return QStringLiteral("CRC32");
}

} // namespace tovo
