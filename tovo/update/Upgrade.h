#pragma once
// What an upgrade of the installed program does, whichever way the new version reaches the
// program: every file replaced in a program folder that can be written (ProgramUpgrade), or
// the version's MSI package handed to the Windows Installer where it cannot (MsiUpgrade).
// The upgrade window and the command line drive both through this interface.

#include "platform/Status.h"
#include "tovo/update/UpdateInfo.h"

#include <QString>

namespace tovo {

// How an upgrade talks to the person. download() may run on a thread of its own and calls
// these from it.
class UpgradeOperator
{
public:
    virtual ~UpgradeOperator() = default;
    // File `index` (from 0) of `count` is downloading: `received` of its `size` bytes.
    virtual void fileProgress(int index, int count, const QString& name, qint64 received,
                              qint64 size) = 0;
    // The server lacks `name`: true goes on without it (the installed file stays as it
    // is), false abandons the upgrade.
    virtual bool goOnWithoutFile(const QString& name) = 0;
    // True once the person has asked to stop; looked at while a file downloads.
    virtual bool cancelRequested() const { return false; }
};

class Upgrade
{
public:
    virtual ~Upgrade() = default;

    // Downloads what the new version needs and checks it against the signed size and
    // SHA-256. Installs and starts nothing. A failed Status carries the Slovenian message
    // for the operator; a cancelled one says that the operator stopped the upgrade.
    virtual platform::Status download(UpgradeOperator& op) = 0;

    // After a successful download(): puts the new version in place, or starts what does, so
    // that this instance can end. A failed Status (Slovenian) leaves the installed program
    // as it was.
    virtual platform::Status complete() = 0;

    // Removes what download() left of an upgrade that will not be completed.
    virtual void discard() = 0;

    virtual const UpdateInfo& info() const = 0;
};

} // namespace tovo
