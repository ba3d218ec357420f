#pragma once
// Reads an archive back and tests its entries: each is decrypted with the password (libzip),
// inflated to its end and its CRC-32 compared with the directory's (ISA-L). An AES entry is
// also authenticated: libzip checks its code as it reads the last bytes, and that stands
// alone for an AE-2 entry, which carries no CRC-32. Nothing is
// written to disk. Worker threads, each with the archive open on its own, test the entries side by
// side, taking them in entry order; the outcome is that of testing them one after the
// other: testing stops at the first entry (in entry order) that fails.

#include "platform/Status.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/prepare/ZipError.h"
#include "tovo/prepare/ZipHandles.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tovo {

// All events come on the calling thread, entry by entry in entry order: the current entry
// is the first one whose test has not ended.
struct VerifyEvents
{
    std::function<void()> startEntry;              // an entry is about to be tested
    std::function<void(int percent)> filePercent;  // of the current entry's bytes
    std::function<void(int percent)> totalPercent; // of all entries' bytes
    // The calling thread waits for the workers; called about every 50 ms meanwhile.
    std::function<void()> waiting;
    // Asked before each entry's result is taken and while the workers are waited for: true
    // ends the test with `error` cancelled.
    std::function<bool()> cancelled;
};

// Opens the archive at `path` (as zipPathBytes gives it) for reading: null, with libzip's
// codes for why in `error`, when it cannot be opened.
using OpenArchive = std::function<ZipArchive(const QByteArray& path, ZipError& error)>;

// Read-only, with libzip's consistency check of the directory.
ZipArchive openArchiveForTest(const QByteArray& path, ZipError& error);

struct VerifyOptions
{
    int workers = 0; // threads that test; 0: one per processor (archiveWorkerCount)
    // Opens the archive: once on the calling thread to read the directory, then once on
    // each thread that tests entries. Empty: openArchiveForTest.
    OpenArchive open{};
    // The cipher every entry must have been encrypted with; empty: any but none.
    std::optional<ArchiveCipher> cipher{};
};

struct VerifyResult
{
    bool opened = false;  // the archive's directory could be read
    qint64 count = 0;     // entries in the directory (0 when not opened)
    bool sound = false;   // opened, at least one entry, and every entry passed
    qint64 firstBad = -1; // index of the entry that failed, -1 when none did
    // The directory was read, but a thread could not open the archive to test its entries:
    // an error of the run (a clear message, not a word about damage), not damage. `sound`
    // is then false and `firstBad` -1.
    platform::Status error;
};

// An entry passes only when it is encrypted (an entry in the clear must never be
// delivered), with options.cipher when it is given, opens with the password, and inflates to its
// full size with a matching CRC. An archive whose directory cannot be read is not opened (damaged).
// An exception thrown by an event or while testing is passed on once every worker has stopped.
VerifyResult verifyArchive(const QString& archivePath, const QByteArray& password,
                           const VerifyEvents& events, const VerifyOptions& options = {});

} // namespace tovo
