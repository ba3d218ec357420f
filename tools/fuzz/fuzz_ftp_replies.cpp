// Any bytes as an FTP server's replies and listings: the FEAT lines, an MLSD listing, a
// checksum and a size reply. What is read is what the bytes say and nothing else: entries
// are single lines with lower-case types and sizes from 0 up, a checksum is hex of its
// algorithm's length found in a 213 or 250 reply, a size is from 0 up.
#include "tovo/net/FtpFeatures.h"
#include "tovo/net/FtpSession.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> replyLines = bytes.split('\n');
    for (QByteArray& line : replyLines)
        if (line.endsWith('\r'))
            line.chop(1);

    const tovo::FtpFeatures features = tovo::readFeatures(tovo::parseFeatures(replyLines));
    if (features.checksum) {
        const QByteArray command = features.checksum->command();
        if (!bytes.toUpper().contains(command))
            std::abort();
        if (features.checksum->byHash && features.checksum->algorithm == tovo::ChecksumKind::Crc32)
            std::abort();
    }

    const std::vector<tovo::RemoteEntry> entries = tovo::parseMlsd(bytes);
    for (const tovo::RemoteEntry& entry : entries) {
        if (entry.name.contains(u'\n') || entry.type != entry.type.toLower() ||
            (entry.size && *entry.size < 0))
            std::abort();
        const tovo::RemoteEntry* found = tovo::findEntry(entries, entry.name, entry.type);
        if (!found || found->name != entry.name || found->type != entry.type)
            std::abort();
    }

    for (const int digits : {8, 32, 40, 64}) {
        const QByteArray digest = tovo::parseChecksumReply(replyLines, digits);
        if (digest.isEmpty())
            continue;
        if (digest.size() != digits || digest != digest.toLower() ||
            !bytes.toLower().contains(digest))
            std::abort();
        for (const char c : digest)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                std::abort();
    }

    if (const std::optional<qint64> remote = tovo::parseSizeReply(replyLines);
        remote && (*remote < 0 || !bytes.contains("213 ")))
        std::abort();
    return 0;
}
