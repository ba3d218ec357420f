#pragma once
// One run as the transfer history keeps it: what left, when, and whether it arrived. It
// holds nothing of an account: no host, port, user, password, service folder or transfer
// code.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tovo {

// The words a record stores for its kinds; monitoring systems match on them.
namespace record {
inline constexpr char kCopyWhole[] = "whole"; // every table copied unfiltered
inline constexpr char kCopyDates[] = "dates"; // documents between the start and end date

inline constexpr char kRouteFtp[] = "ftp";
inline constexpr char kRouteSftp[] = "sftp";
inline constexpr char kRouteMailClient[] = "mailClient";
inline constexpr char kRouteMailHelper[] = "mailHelper";
inline constexpr char kRouteNone[] = "none";

inline constexpr char kNotificationSent[] = "sent";
inline constexpr char kNotificationRefused[] = "refused";
inline constexpr char kNotificationNotAsked[] = "notAsked";

inline constexpr char kFailureMailSent[] = "sent";     // the office was told by e-mail
inline constexpr char kFailureMailFailed[] = "failed"; // the e-mail was asked for, not sent

inline constexpr char kEncryptionTraditional[] = "traditional"; // the PKWARE cipher
inline constexpr char kEncryptionAes256[] = "aes256";           // WinZip AES-256 (AE-2)

inline constexpr char kOutcomeDelivered[] = "delivered";
inline constexpr char kOutcomeNotificationFailed[] = "notificationFailed";
inline constexpr char kOutcomeNotDelivered[] = "notDelivered";
inline constexpr char kOutcomeMailNotHandedOver[] = "mailNotHandedOver";
inline constexpr char kOutcomeDamaged[] = "damaged";
inline constexpr char kOutcomeDeliveredIncomplete[] = "deliveredIncomplete";
inline constexpr char kOutcomeError[] = "error";
// The person stopped the run before its archive reached its final name; records written
// before it existed never hold it.
inline constexpr char kOutcomeCancelled[] = "cancelled";
} // namespace record

struct RecordedTable
{
    QString name;        // the work copy's name ("racn.dbf")
    qint64 records = -1; // records in the copy, deleted ones included; -1 when unreadable
};

// How the server confirmed a stored archive.
struct RecordedConfirmation
{
    QString kind;     // "listing", "size" or "nameList": how the final name was seen
    QString name;     // the name under which the archive was stored
    qint64 size = -1; // its size as confirmed
    QString hashKind; // the server-side hash compared ("SHA-256", ...), empty when none
    // Stored under its name itself, where the server would not rename a temporary file.
    bool storedDirectly = false;
};

struct TransferRecord
{
    QString runId;
    QDateTime started; // local time with its UTC offset
    QDateTime ended;
    QString computer;
    QString user;
    QString programVersion;
    QString root;     // the installation root
    QString dataSet;  // the data set's folder name, without trailing blanks
    QString copyMode; // record::kCopyWhole or kCopyDates
    QDate startDate;  // of a dated copy; null for a whole one
    QDate endDate;
    std::vector<RecordedTable> tables;
    QString archiveName;
    qint64 archiveSize = -1; // -1: no archive was made
    QString archiveSha256;   // lower-case hex
    // The cipher of the archive's entries: record::kEncryption...; a record written before
    // the field existed reads as traditional, the only cipher there was.
    QString archiveEncryption = record::kEncryptionTraditional;
    QString route;   // record::kRoute...
    QString hostKey; // over SFTP: the server's host key fingerprint ("SHA256:..."); else empty
    std::optional<RecordedConfirmation> confirmation; // only for a confirmed upload
    int tries = 0;                                    // uploads tried; 0 without an upload
    QString notification;                             // record::kNotification...
    QString outcome;                                  // record::kOutcome...
    std::optional<int> exitCode;                      // of `tovo --run`; none in the window
    // Made by `tovo --run` (a schedule, a script), with nobody at the window to see it end.
    // A record written before the field existed has it when it has an exit code.
    bool unattended = false;
    // The e-mail to the office after a failed unattended run: record::kFailureMail...; empty
    // when none was asked for.
    QString failureMail;
    QString failure; // what the clerk was told of a failure; empty when none
    // The run's progress list as it stood at its end: the window hides it when the run ends,
    // and the history keeps it for the clerk and for whoever looks into a failure.
    QStringList progress;

    // True when the archive arrived (delivered, or uploaded with a failed notification).
    bool succeeded() const;

    QJsonObject toJson() const;
    // One compact line, its line feed included.
    QByteArray toJsonLine() const;
    // Nothing for an object that is not a record (no run id or no start time).
    static std::optional<TransferRecord> fromJson(const QJsonObject& object);
    // The start time of an object that is a record; invalid for any other.
    static QDateTime startOf(const QJsonObject& object);
};

} // namespace tovo
