#pragma once
// What the tries of one upload carry from one to the next.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovo {

struct UploadState
{
    bool started = false;     // the lines of a logged-in upload have been shown
    bool addressRead = false; // the notification address file has been looked for
    bool partStored = false;  // this upload has stored into its temporary file
    bool renameSent = false;  // this upload has asked for the rename
    // The server refused to rename the stored part: the archive is stored under its final
    // name from then on, in this try and the next.
    bool storeDirectly = false;
    bool finalStored = false; // this upload has stored under the final name
    int checksumMismatches = 0;
    // The first line of the service folder's notification address file, when it has one
    // and the line can be a list of addresses.
    std::optional<QString> notificationAddress;
    QByteArray localDigest; // of the archive, made once when first needed
    QByteArray knownSha256; // the archive's SHA-256 as the run made it; empty: none
};

} // namespace tovo
