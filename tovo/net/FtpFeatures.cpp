/*
 * Turns a server's FEAT reply into the extras a session may use. The raw lines pass through
 * parseFeatures, which strips the reply's frame and evens out the keywords, and then through
 * readFeatures, which settles on at most one checksum. The FtpChecksum it picks later yields the
 * command to send, and hashHexDigits the length by which the digest is recognized in the answer.
 */
#include "tovo/net/FtpFeatures.h"

namespace tovo {

// One hex digit holds 4 bits: SHA-256 has 256 / 4 = 64 digits, and CRC-32, which leaves the switch
// by its break, has 32 / 4 = 8.
int hashHexDigits(ChecksumKind algorithm)
{
    switch (algorithm) {
    case ChecksumKind::Sha256:
        return 64;
    case ChecksumKind::Sha1:
        return 40;
    case ChecksumKind::Md5:
        return 32;
    case ChecksumKind::Crc32:
        break;
    }
    return 8;
}

QByteArray FtpChecksum::command() const
{
    if (byHash)
        return "HASH";
    switch (algorithm) {
    case ChecksumKind::Sha256:
        return "XSHA256";
    case ChecksumKind::Sha1:
        return "XSHA1";
    case ChecksumKind::Md5:
        return "XMD5";
    case ChecksumKind::Crc32:
        break;
    }
    return "XCRC";
}

QStringList parseFeatures(const QList<QByteArray>& replyLines)
{
    QStringList features;
    bool inReply = false;
    for (const QByteArray& line : replyLines) {
        // Lines ahead of the opening 211- line, such as replies to earlier commands, are passed
        // over; without that line the result is empty.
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
        // Only the keyword is upper-cased: "rest Stream" becomes "REST Stream", so readFeatures
        // has to fold the parameters itself.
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
    for (const ChecksumKind algorithm :
         {ChecksumKind::Sha256, ChecksumKind::Sha1, ChecksumKind::Md5, ChecksumKind::Crc32}) {
        // Strength outranks form: if HASH lists only MD5 but XSHA1 is offered too, the SHA-1 round
        // returns XSHA1 before MD5 is looked at.
        const FtpChecksum byHash{algorithm, true};
        const FtpChecksum byOwnCommand{algorithm, false};
        if (algorithm != ChecksumKind::Crc32 &&
            hashAlgorithms.contains(QString::fromLatin1(checksumKindName(algorithm)))) {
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
