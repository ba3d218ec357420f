#pragma once
// The transfer settings of one data set (its TOVO.INI), held by the main window and
// reloaded by every run. The keys they are stored under are listed once, in
// TransferSettings.cpp; the README's glossary maps them to the members.

#include "platform/Status.h"
#include <QDate>
#include <QString>

#include <optional>

namespace tovo {

struct TransferSettings
{
    QString outputFolder;           // Dest: output folder for the archive
    QString email;                  // Email: recipient of the archive and of the notification
    QString taxNumber;              // DS: tax number when the data set has no firm record
    bool mailArchive = false;       // Mail: deliver the archive by e-mail
    bool notifyAfterUpload = false; // Message: notify after an FTP upload
    bool outlook = false;           // Outlook: stored only
    bool invoices = false;          // Racn: invoice tables
    bool costs = false;             // Stro: cost tables
    bool travelOrders = false;      // Ptnl: travel-order tables
    bool deliveryNotes = false;     // Doba: delivery-note and pro-forma tables
    bool materials = false;         // Mate: materials table; true after every load
    bool commonSettings = false;    // Vstr: common-settings table; true after every load
    bool costCentres = false;       // Orge: cost centres (the run goes by the table's existence)
    bool bankAccounts = false;      // Ziro: bank-account data
    bool askEndDate = false;        // AskDate: ask for the end date before a filtered run
    bool copyWhole = false;         // Kopiraj1: copy everything, unfiltered
    bool copyFromStartDate =
        false;              // Kopiraj2: copy from startDate on (stored to restore the choice)
    QDate startDate;        // Datumod: start date of a filtered run; null: no date
    bool ftpUpload = false; // FTP: deliver by FTP upload
    QString transferCode;   // Servis: transfer code of the upload (scrambled)
    QString archiveId;      // ID: suffix of the uploaded archive's name
    // OpozoriloDni: warn when no archive has arrived for this many days; 0 is off. None when
    // the file lacks the key (or holds no number from 0 to kMostOverdueDays): the
    // installation's OverdueDays then holds. Written only when it has a value.
    std::optional<int> overdueDays;
};

// Whether a run with these settings copies only the documents from `startDate` on: every
// run that does not copy everything (Kopiraj1) does, whether Kopiraj2 is set or not. The
// settings dialog shows the same choice, so that what it shows is what the run does.
inline bool copiesFromStartDate(const TransferSettings& settings)
{
    return !settings.copyWhole;
}

// The start date a load gives when the file has no usable Datumod, computed when it is
// asked for: 1 January of this year.
QDate defaultStartDate();

// How a run with these settings delivers its archive: by FTP upload when it is on and has a
// transfer code, else by mail when that is on, else not at all.
inline bool uploadsByFtp(const TransferSettings& settings)
{
    return settings.ftpUpload && !settings.transferCode.isEmpty();
}
inline bool deliversByMail(const TransferSettings& settings)
{
    return !uploadsByFtp(settings) && settings.mailArchive;
}

// Path of a data set's settings file: root + data set + separator + "TOVO.INI".
QString transferSettingsPath(const QString& root, const QString& dataSet);

// Both loads read the file once. A file beyond the bound of a settings file
// (platform::kMaxIniFileBytes) is not read: the load fails with platform::tooLargeMessage,
// naming the file, and leaves `settings` as it was.

// Load of the settings command: keys the file lacks keep the current value (except the
// fixed defaults of the table groups and the start date); materials and commonSettings are
// true afterwards.
platform::Status loadForSettingsCommand(TransferSettings& settings, const QString& path);

// Load of every run: keys the file lacks get the run's own defaults; materials and
// commonSettings are true afterwards.
platform::Status loadForRun(TransferSettings& settings, const QString& path);

// Writes every key in the fixed order of the key table. Stops at the first key that cannot
// be written and returns "Unable to write to <path>".
platform::Status saveTransferSettings(const TransferSettings& settings, const QString& path);

} // namespace tovo
