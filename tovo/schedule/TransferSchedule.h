#pragma once
// A scheduled transfer of one data set: `tovo --run --root R --data-set D` every day (or
// every working day) at a chosen time, as the system's scheduler keeps it.

#include <QString>
#include <QTime>

namespace tovo {

struct TransferSchedule
{
    QString root;                 // the installation root, as VERANT names it
    QString dataSet;              // the data set's folder name
    QTime time;                   // the local time of day; minutes only
    bool workingDaysOnly = false; // Monday to Friday; else every day
};

} // namespace tovo
