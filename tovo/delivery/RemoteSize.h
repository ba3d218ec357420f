#pragma once
// What the FTP server says of one file of the service folder: no such file, the file without
// a size, or the file and its size; and how the server showed it.

#include "tovo/core/TransferRun.h"

#include <QtGlobal>

#include <optional>

namespace tovo {

struct RemoteSize
{
    bool present = false;        // the folder holds a file of that name
    std::optional<qint64> bytes; // its size, where the server gave one
    NameSeenBy seenBy = NameSeenBy::Listing;

    static RemoteSize absent(NameSeenBy seenBy) { return {false, std::nullopt, seenBy}; }
    static RemoteSize withoutSize(NameSeenBy seenBy) { return {true, std::nullopt, seenBy}; }
    static RemoteSize of(qint64 bytes, NameSeenBy seenBy) { return {true, bytes, seenBy}; }
};

} // namespace tovo
