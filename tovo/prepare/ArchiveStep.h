#pragma once
// The last step of a run: pack the work files into the archive in the output folder,
// read it back and test every entry, compare the counts, hand it to delivery and end
// the run with its final message.

#include "platform/Status.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferRun.h"
#include "tovo/core/TransferSettings.h"

#include <QString>

namespace tovo {

struct ArchiveJob
{
    QString workFolder;               // with a trailing separator
    QString outputFolder;             // the output folder of the run, as typed
    QString dataSet;                  // Userdir of the run, as listed
    const TransferSettings* settings; // FTP, Servis, ID, Mail, Message, Email
    const TransferRun* run;           // tax number (the remote name)
    int filesToPack = 0;              // the work files the archive must hold when tested
};

// What the archive step achieved, as far as it got.
struct ArchiveResult
{
    // An error that ended the run through the general error report: the output folder or
    // the archive could not be made, the archive could not be opened for its test, or an
    // error escaped the delivery. The facts below say how far the step got.
    platform::Status error;
    QString archiveName;     // file name of the archive in the output folder
    qint64 archiveSize = -1; // bytes of the packed archive; -1 when none was packed
    QString archiveSha256;   // lower-case hex of the packed archive; empty when none
    ArchiveCipher cipher = ArchiveCipher::Traditional; // of the packed archive's entries
    int entriesFound = -1; // entries the test found; -1 when it did not run to its end
    bool sound = false;    // the test found every entry sound
    DeliveryFacts delivery;
    ArchiveOutcome outcome = ArchiveOutcome::NotMade;
};

class ArchiveStep
{
public:
    virtual ~ArchiveStep() = default;

    // Packs, verifies and delivers, and says what it achieved. A damaged archive or a
    // failed delivery is no error of the step: the operator has been told by a message
    // and the outcome says it.
    virtual ArchiveResult packAndDeliver(const ArchiveJob& job) = 0;
};

} // namespace tovo
