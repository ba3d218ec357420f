#pragma once

#include "tovo/core/ChecksumKind.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tovo {

// What became of a run's archive. The operator has been told by the run's messages; this
// is for callers that act on the outcome, such as the exit code of a headless run.
enum class ArchiveOutcome
{
    NotMade,      // the run ended before the archive was packed and tested
    Delivered,    // uploaded, or handed to the mail client (or to the mail helper)
    NotDelivered, // sound, but no delivery took it ("Prepis podatkov ni bil uspešen!")
    Damaged,      // the test found errors, or it lacks files and was not delivered
    // Delivered, but the archive's entries differ in number from the tables it was packed
    // from ("Število datotek ... Ponovite prenos!"): the transfer must be made again.
    DeliveredIncomplete,
    MailNotHandedOver,  // mail was chosen, but the message never reached the mail client
    NotificationFailed, // uploaded, but the notification ended with an error (reported)
};

// The way a sound archive was delivered.
enum class DeliveryRoute
{
    None,       // neither FTP nor mail: no delivery took it
    Ftp,        // uploaded into the service folder
    Sftp,       // uploaded into the service folder over SFTP (install.ini Protocol=sftp)
    MailClient, // handed to the mail client
    MailHelper, // handed to the mail helper VrnMail
};

// What became of the notification after an upload.
enum class NotificationState
{
    NotAsked, // no upload arrived, or the data set asks for no notification
    Sent,     // the mail client took it, or the SMTP server accepted it
    Refused,  // it did not go: no address, the client or the server refused, an error
};

// How the FTP server showed a stored file.
enum class NameSeenBy
{
    Listing,  // name and size in the folder's typed listing (MLSD)
    Size,     // the name in the name list and the size by SIZE, where the server has no MLSD
    NameList, // the name in the name list alone, where the server gives no size either
};

// How the FTP server confirmed the stored archive.
struct UploadConfirmation
{
    NameSeenBy seenBy = NameSeenBy::Listing; // how the final name was confirmed
    QString name;                            // the stored name
    qint64 size = -1;                        // the size seen
    // The server-side checksum compared with the archive's; nothing when none was.
    std::optional<ChecksumKind> checksum;
    // Stored under its final name itself, where the server would not rename a temporary file.
    bool storedDirectly = false;
    // How the stored archive's size, or its name alone where the server gives no size, was
    // seen before the rename.
    NameSeenBy contentSeenBy = NameSeenBy::Listing;
};

// What the delivery of a run achieved, as the archive step assembles it from what each
// delivery returned.
struct DeliveryFacts
{
    DeliveryRoute route = DeliveryRoute::None;
    QString hostKeyFingerprint;      // over SFTP: the host key the server showed ("SHA256:...")
    bool confirmed = false;          // the upload was confirmed, as `confirmation` says
    UploadConfirmation confirmation; // only when confirmed
    int tries = 0;                   // connections tried, the first one counted; 0: none made
    bool retriesUsedUp = false;      // not delivered: a fault that may pass outlasted every try
    NotificationState notification = NotificationState::NotAsked;
    // Why no delivery took the archive, as the line shown before "Prepis podatkov ni bil
    // uspešen!"; empty when one did, or when a message told why.
    QString reason;
};

// A table copied into the work folder: its copy, the records and bytes of the copy, and the
// memo file that travels with it.
struct CopiedTable
{
    QString name;        // the work copy's file name ("racn.dbf")
    qint64 records = -1; // deleted ones included; -1 when the copy cannot be read
    qint64 bytes = -1;   // size of the copy; -1 when unknown
    QString memoFile;    // the memo file's name in the work folder ("racn.dbt"); empty: none
};

// What a run determines before its tables are copied; kept after the run until the next
// one overwrites it. What the steps achieve comes back from each step as a value.
struct TransferRun
{
    QString endDate;        // "yyyymmdd", upper bound of the date filters
    QString endDateText;    // the same date as "dd.mm.yyyy"
    QString taxNumber;      // of the data set's firm, or the DS setting
    QByteArray companyName; // UTF-8; empty when the data set has no firm record
};

} // namespace tovo
