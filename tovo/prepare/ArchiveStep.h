#pragma once
// The last step of a run: pack the work files into the archive in the output folder,
// read it back and test every entry, compare the counts, hand it to delivery and end
// the run with its final message.

#include "platform/Status.h"
#include "tovo/core/TransferRun.h"
#include "tovo/prepare/TransferSettings.h"

#include <QString>

namespace tovo {

struct ArchiveJob
{
    QString workFolder;               // with a trailing separator
    QString outputFolder;             // the output folder of the run, as typed
    QString dataSet;                  // Userdir of the run, as listed
    const TransferSettings* settings; // FTP, Servis, ID, Mail, Message, Email
    TransferRun* run;                 // tax number and work file count in; archive name out
};

class ArchiveStep
{
public:
    virtual ~ArchiveStep() = default;

    // Packs, verifies and delivers. A failed Status is an error that ends the run through
    // the general error report (a packer error, an error the delivery does not handle);
    // the progress list and the bars then stay shown.
    virtual platform::Status packAndDeliver(const ArchiveJob& job) = 0;
};

} // namespace tovo
