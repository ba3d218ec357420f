#pragma once
// What a transfer keeps from one run to the next: the installation, the chosen root and
// data set, the downloaded accounts, and the dates and firm the last run determined. The
// main window owns one, and so does a headless run. The run chooses the root and data set
// and sets the dates and the firm; what each step achieved comes back from that step as a
// value (RunResult), never through the session.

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
    DeliveryAccounts accounts;      // downloaded for each use, never saved
};

} // namespace tovo
