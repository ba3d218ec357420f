#pragma once
// What a transfer keeps from one run to the next: the installation, the chosen root and
// data set, the accounts, the notification address, and what the last run determined. The
// main window owns one, and so does a headless run; every layer of a run reads and changes
// it through the reference it is given.

#include "tovo/core/Accounts.h"
#include "tovo/core/TransferRun.h"

#include <QString>

namespace tovo {

class InstallSettings;

struct TransferSession
{
    explicit TransferSession(const InstallSettings& install) : install(&install) {}

    const InstallSettings* install; // install.ini, read once at start; outlives the session
    QString root;                   // the chosen installation root
    QString dataSet;                // the chosen data set's folder name under root
    TransferRun run;                // overwritten by every run
    QString notificationAddress;    // emptied by every run, set by an upload
    DeliveryAccounts accounts;      // downloaded for each use, never saved
};

} // namespace tovo
