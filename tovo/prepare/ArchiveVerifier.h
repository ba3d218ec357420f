#pragma once
// Reads an archive back and tests its entries: each is decrypted with the password,
// inflated and read to its end, so that libzip compares the CRC. Nothing is written to
// disk. Worker threads, each with the archive open on its own, test the entries side by
// side, taking them in entry order; the outcome is that of testing them one after the
// other: testing stops at the first entry (in entry order) that fails.

#include <QByteArray>
#include <QString>

#include <functional>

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
};

struct VerifyOptions
{
    int workers = 0; // threads that test; 0: one per processor (archiveWorkerCount)
};

struct VerifyResult
{
    bool opened = false;  // the archive's directory could be read
    qint64 count = 0;     // entries in the directory (0 when not opened)
    bool sound = false;   // opened, at least one entry, and every entry passed
    qint64 firstBad = -1; // index of the entry that failed, -1 when none did
};

// An entry passes only when it is encrypted (an entry in the clear must never be
// delivered), opens with the password, and inflates to its full size with a matching CRC.
VerifyResult verifyArchive(const QString& archivePath, const QByteArray& password,
                           const VerifyEvents& events, const VerifyOptions& options = {});

} // namespace tovo
