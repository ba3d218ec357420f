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

// The line that tells the clerk that the archive at `archivePath` cannot be read.
QString archiveUnreadableReason(const QString& archivePath);
// The line that tells the clerk that the temporary file of `remoteName` stays on the server.
QString partKeptText(const QString& remoteName);

// How one try ended.
enum class TryEnd
{
    Confirmed,     // the archive is in place under its final name, as confirmation() says
    NotConfirmed,  // why is in reason(), or was told in a message; a new try would not mend it
    MissingFolder, // "Izhodna mapa ne obstaja!" shown
    Failed,        // a fault of the line; a new try may mend it
};

class UploadTry
{
public:
    // `state` is the upload's, carried from try to try.
    UploadTry(RemoteFolderSession& ftp, RunOperator& op, const ServiceFolderPath& to,
              const QString& archivePath, const QString& remoteName, qint64 archiveSize,
              UploadState& state);

    TryEnd run();

    // Removes the temporary file, where the server and the connection still allow it;
    // false when it stays.
    bool removePart();

    const NetError& failure() const { return m_failure; } // of a Failed try
    // Of a NotConfirmed try: the line that tells the clerk why; empty where a message has
    // told it already.
    const QString& reason() const { return m_reason; }
    // Of a Confirmed try.
    const std::optional<UploadConfirmation>& confirmation() const { return m_confirmation; }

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
        NotAllowed,     // the server renames nothing, and nothing holds the final name
        FinalNameTaken, // a file under the final name that the server will not replace
        Refused,        // the part is gone; a new try would not mend it
        Failed,
    };

    FolderFound findFolder();
    Checked check(const QString& name, bool withChecksum);
    PartStored storeAs(const QString& name, bool& storedBefore);
    Renamed rename();
    TryEnd storeDirectly();
    void removeBadFinal();
    QByteArray localDigest(ChecksumKind kind) const;

    // Keeps the fault that ended the try.
    template <typename End> End fail(const NetError& why, End end)
    {
        m_failure = why;
        return end;
    }
    // Keeps the reason of a try that ended NotConfirmed.
    TryEnd stop(const QString& reason)
    {
        m_reason = reason;
        return TryEnd::NotConfirmed;
    }

    RemoteFolderSession& m_ftp;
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
    QString m_reason;
    std::optional<UploadConfirmation> m_confirmation;
};

} // namespace tovo
