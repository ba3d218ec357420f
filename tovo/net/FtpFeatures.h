#pragma once
// What an FTP server offers beyond the basics, as its FEAT reply announces it: typed listings,
// continued stores, and the checksums it computes of a stored file.

#include "platform/TransferKinds.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace tovo {

// The checksums an FTP server may compute, strongest first, and their names in the FTP
// commands and replies (HASH, OPTS HASH).
using platform::ChecksumKind;
using platform::checksumKindName;

// How many hex digits the algorithm's digest has.
int hashHexDigits(ChecksumKind algorithm);

// One way to ask the server for a file's checksum: HASH after OPTS HASH with the algorithm's
// name, or the algorithm's own older command (XSHA256, XSHA1, XMD5, XCRC).
struct FtpChecksum
{
    ChecksumKind algorithm = ChecksumKind::Sha256;
    bool byHash = true; // false: the algorithm's own command

    // The command that asks for it: "HASH", "XSHA256", "XSHA1", "XMD5" or "XCRC".
    QByteArray command() const;
};

struct FtpFeatures
{
    bool typedListings = false; // MLST: MLSD listings with types and sizes
    bool restStream = false;    // REST STREAM: a store may continue at an offset
    // The strongest checksum offered, HASH before the older single-algorithm commands;
    // nothing when the server computes none.
    std::optional<FtpChecksum> checksum;
};

// The feature lines of a FEAT reply, upper-cased keyword first ("MLST type*;size*;",
// "REST STREAM", "HASH SHA-256*;MD5"...), without the reply's first and last lines.
QStringList parseFeatures(const QList<QByteArray>& replyLines);

// What the feature lines (as parseFeatures gives them) offer. A CRC-32 is asked for by XCRC
// only: HASH with CRC32 is not chosen.
FtpFeatures readFeatures(const QStringList& features);

} // namespace tovo
