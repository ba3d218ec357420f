#pragma once
// The transfer settings of one data set (its TOVO.INI), held by the main window and
// reloaded by every run.

#include "platform/Status.h"

#include <QString>

namespace tovo {

// Days since 30.12.1899; whole numbers for plain dates; 0 means no date.
using TDateTime = double;

struct TransferSettings
{
    QString Dest;            // output folder for the archive
    QString Email;           // recipient of the archive and of the notification
    QString DS;              // tax number when the data set has no firm record
    bool Mail = false;       // deliver the archive by e-mail
    bool Message = false;    // notify after an FTP upload
    bool Outlook = false;    // stored only
    bool Racn = false;       // invoice tables
    bool Stro = false;       // cost tables
    bool Ptnl = false;       // travel-order tables
    bool Doba = false;       // delivery-note and pro-forma tables
    bool Mate = false;       // materials table; true after every load
    bool Vstr = false;       // common-settings table; true after every load
    bool Orge = false;       // cost centres (the run goes by the table's existence)
    bool Ziro = false;       // bank-account data
    bool AskDate = false;    // ask for the end date before a filtered run
    bool Kopiraj1 = false;   // copy everything, unfiltered
    bool Kopiraj2 = false;   // copy from Datumod on (stored to restore the choice)
    TDateTime Datumod = 0;   // start date of a filtered run
    bool FTP = false;        // deliver by FTP upload
    QString Servis;          // transfer code of the upload (scrambled)
    QString ID;              // suffix of the uploaded archive's name
};

// Path of a data set's settings file: skupno + userdir + separator + "TOVO.INI".
QString transferSettingsPath(const QString& skupno, const QString& userdir);

// Load of the settings command: keys the file lacks keep the current value (except the
// fixed defaults of Doba, Racn, Stro, Ptnl, Mate, Orge, Ziro, Vstr and Datumod); Mate and
// Vstr are true afterwards.
void loadForSettingsCommand(TransferSettings& settings, const QString& path);

// Load of every run: keys the file lacks get the run's own defaults; Mate and Vstr are
// true afterwards.
void loadForRun(TransferSettings& settings, const QString& path);

// Writes every key in the fixed order of the Windows program. Stops at the first key that
// cannot be written and returns "Unable to write to <path>".
platform::Status saveTransferSettings(const TransferSettings& settings, const QString& path);

} // namespace tovo
