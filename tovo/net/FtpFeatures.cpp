/*
 * Turns the raw lines of a FEAT reply into the one checksum method and the few options a session
 * acts on. parseFeatures cuts the feature lines out of the reply, and readFeatures matches their
 * keywords and picks the checksum. The chosen FtpChecksum then yields the command to send, and
 * hashHexDigits the digest length to look for in the answer.
 */
#include "tovo/net/FtpFeatures.h"

namespace tovo {

QByteArray hashAlgorithmName(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Sha256:
        return "SHA-256";
    case HashAlgorithm::Sha1:
        return "SHA-1";
    case HashAlgorithm::Md5:
        return "MD5";
    case HashAlgorithm::Crc32:
        break;
    }
    return "CRC32";
}

int hashHexDigits(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Sha256:
        return 64;
    case HashAlgorithm::Sha1:
        return 40;
    case HashAlgorithm::Md5:
        return 32;
    case HashAlgorithm::Crc32:
        break;
    }
    return 8;
}

// HASH does not carry the algorithm, so the caller must select it with OPTS HASH first.
QByteArray FtpChecksum::command() const
{
    if (byHash)
        return "HASH";
    switch (algorithm) {
    case HashAlgorithm::Sha256:
        return "XSHA256";
    case HashAlgorithm::Sha1:
        return "XSHA1";
    case HashAlgorithm::Md5:
        return "XMD5";
    case HashAlgorithm::Crc32:
        break;
    }
    return "XCRC";
}

// Lines before "211-", such as login replies of the same request, are skipped, and "211 " ends the
// list. " rest STREAM" becomes "REST STREAM": only the keyword changes case.
QStringList parseFeatures(const QList<QByteArray>& replyLines)
{
    QStringList features;
    bool inReply = false;
    for (const QByteArray& line : replyLines) {
        if (line.startsWith("211-")) {
            inReply = true;
            continue;
        }
        if (!inReply)
            continue;
        if (line.startsWith("211 "))
            break;
        const QString feature = QString::fromLatin1(line).trimmed();
        if (feature.isEmpty())
            continue;
        const qsizetype space = feature.indexOf(u' ');
        features << (space < 0 ? feature.toUpper()
                               : feature.left(space).toUpper() + feature.mid(space));
    }
    return features;
}

FtpFeatures readFeatures(const QStringList& features)
{
    FtpFeatures offer;
    QStringList hashAlgorithms;
    QStringList commands;
    for (const QString& feature : features) {
        const QString keyword = feature.section(u' ', 0, 0);
        // The star in "HASH SHA-256*;MD5" is dropped so that the names compare equal to
        // hashAlgorithmName().
        if (keyword == u"MLST")
            offer.typedListings = true;
        else if (keyword == u"REST" && feature.section(u' ', 1).trimmed().toUpper() == u"STREAM")
            offer.restStream = true;
        else if (keyword == u"HASH")
            for (QString name : feature.section(u' ', 1).split(u';', Qt::SkipEmptyParts))
                hashAlgorithms << name.remove(u'*').trimmed().toUpper();
        commands << keyword;
    }
    // The strongest offered, HASH before its older single-algorithm forms.
    for (const HashAlgorithm algorithm :
         {HashAlgorithm::Sha256, HashAlgorithm::Sha1, HashAlgorithm::Md5, HashAlgorithm::Crc32}) {
        const FtpChecksum byHash{algorithm, true};
        const FtpChecksum byOwnCommand{algorithm, false};
        // Strength goes before form: with "HASH MD5" and "XSHA256" offered, the Sha256 round finds
        // XSHA256 and MD5 is not reached.
        if (algorithm != HashAlgorithm::Crc32 &&
            hashAlgorithms.contains(QString::fromLatin1(hashAlgorithmName(algorithm)))) {
            offer.checksum = byHash;
            return offer;
        }
        if (commands.contains(QString::fromLatin1(byOwnCommand.command()))) {
            offer.checksum = byOwnCommand;
            return offer;
        }
    }
    return offer;
}

} // namespace tovo
