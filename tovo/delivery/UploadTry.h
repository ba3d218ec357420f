#pragma once
// One try of an upload over one logged-in connection, step by step (the table in
// FtpUpload.h). Each step ends in a type of its own; a step that ends as Failed met a fault
// of the line, which failure() gives and a new try may mend.

#include "tovo/delivery/FtpUpload.h"
#include "tovo/delivery/ServiceFolder.h"
#include "tovo/delivery/UploadState.h"
#include "tovo/net/FtpSession.h"

#include <QString>

#include <optional>

namespace tovo {

class RunOperator;

// How one try ended.
enum class TryEnd
{
    Confirmed,     // the archive is in place under its final name, as confirmation() says
    NotConfirmed,  // told or silent; a new try would not mend it
    MissingFolder, // "Izhodna mapa ne obstaja!" shown
    Failed,        // a fault of the line; a new try may mend it
};

class UploadTry
{
public:
    // `state` is the upload's, carried from try to try.
    UploadTry(FtpSession& ftp, RunOperator& op, const ServiceFolderPath& to,
              const QString& archivePath, const QString& remoteName, qint64 archiveSize,
              UploadState& state);

    TryEnd run();

    // Removes the temporary file, where the connection still allows it.
    void removePart();

    const NetError& failure() const { return m_failure; } // of a Failed try
    // Of a Confirmed try.
    const std::optional<ArchiveConfirmation>& confirmation() const { return m_confirmation; }

private:
    enum class FolderFound
    {
        Found,
        Missing, // told
        Failed,
    };
    enum class PartStored
    {
        Stored, // or whole already from an earlier try: the check decides
        ArchiveUnreadable,
        Failed,
    };
    struct Checked
    {
        enum class End
        {
            Confirmed,
            NotTheArchive,   // no such file, or one of another size
            ChecksumDiffers, // the size matched, the server's checksum did not
            Failed,
        };
        End end = End::Failed;
        NameSeenBy seenBy = NameSeenBy::Listing; // when Confirmed
        std::optional<ChecksumKind> checksum{};  // when Confirmed by the server's checksum
    };
    enum class Renamed
    {
        Renamed,
        Refused, // the part stays as it is; a new try would not mend it
        Failed,
    };

    FolderFound findFolder();
    Checked check(const QString& name, bool withChecksum);
    PartStored storePart();
    Renamed rename();
    QByteArray localDigest(ChecksumKind kind) const;

    // Keeps the fault that ended the try.
    template <typename End> End fail(const NetError& why, End end)
    {
        m_failure = why;
        return end;
    }

    FtpSession& m_ftp;
    RunOperator& m_op;
    const ServiceFolderPath& m_to;
    const QString& m_archivePath;
    const QString& m_remoteName;
    const QString m_partName;
    const qint64 m_archiveSize;
    UploadState& m_state;
    FtpFeatures m_offer;
    std::optional<ServiceFolder> m_folder; // once the offer says how it is listed
    NetError m_failure;
    std::optional<ArchiveConfirmation> m_confirmation;
};

} // namespace tovo
