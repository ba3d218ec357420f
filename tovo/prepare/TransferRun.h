#pragma once

#include <QByteArray>
#include <QString>

namespace tovo {

// What one run determines; kept after the run until the next one overwrites it.
struct TransferRun
{
    QString endDate;         // "yyyymmdd", upper bound of the date filters
    QString endDateText;     // the same date as "dd.mm.yyyy"
    QString taxNumber;       // of the data set's firm, or the DS setting
    QByteArray companyName;  // UTF-8; empty when the data set has no firm record
    int workFileCount = 0;   // files in the work folder when copying has ended
    QString archiveName;     // file name of the archive in the output folder
};

} // namespace tovo
