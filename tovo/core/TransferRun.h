#pragma once

#include <QByteArray>
#include <QString>

namespace tovo {

// What became of a run's archive. The operator has been told by the run's messages; this
// is for callers that act on the outcome, such as the exit code of a headless run.
enum class ArchiveOutcome
{
    NotMade,            // the run ended before the archive was packed and tested
    Delivered,          // uploaded, or handed to the mail client (or to the mail helper)
    NotDelivered,       // sound, but no delivery took it ("Prepis podatkov ni bil uspešen!")
    Damaged,            // the test found errors, or the entry count differs from the work files
    MailNotHandedOver,  // mail was chosen, but the message never reached the mail client
    NotificationFailed, // uploaded, but the notification ended with an error (reported)
};

// How the upload of a run went, for the run's callers and its record. Plain values only.
struct UploadRecord
{
    // How the stored archive was confirmed: "MLSD" (name and size in the folder's listing),
    // "SIZE" (the server's SIZE), "NLST" (the name in the name list, where the server gives
    // no size), or the server-side checksum that matched ("SHA-256", "SHA-1", "MD5",
    // "CRC32"). Empty when it was not confirmed.
    QString confirmedBy;
    int tries = 0;              // connections tried, the first one counted; 0: none made
    bool retriesUsedUp = false; // not delivered: a fault that may pass outlasted every try
};

// What one run determines; kept after the run until the next one overwrites it.
struct TransferRun
{
    QString endDate;        // "yyyymmdd", upper bound of the date filters
    QString endDateText;    // the same date as "dd.mm.yyyy"
    QString taxNumber;      // of the data set's firm, or the DS setting
    QByteArray companyName; // UTF-8; empty when the data set has no firm record
    int workFileCount = 0;  // files in the work folder when copying has ended
    QString archiveName;    // file name of the archive in the output folder
    // What became of the archive; set by the archive step.
    ArchiveOutcome archiveOutcome = ArchiveOutcome::NotMade;
    // The FTP upload's record; set by the delivery.
    UploadRecord upload;
};

} // namespace tovo
