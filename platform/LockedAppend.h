#pragma once
// Appending one record to a file that several programs, also on several workstations
// sharing a network drive, append to: an exclusive lock on the file, one write, a flush to
// the disk. Readers take no lock; they see whole records or a last line still unfinished.

#include "platform/Status.h"

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

// Appends `record` (one line, its line feed included) to the file at `path`, creating the
// file when it is missing. Waits for the lock on the file at most `lockWait`, then fails
// with a text that says the file is in use. Under the lock, a file whose last byte is not a
// line feed (a record cut off by a power failure) first gets one, so that the new record
// starts on a line of its own; that line feed and the record go to the file in one write,
// which is flushed to the disk before the lock is let go. Fails, leaving the file as it
// was, when the file cannot be opened, read or written; the text names the file.
Status appendLocked(const std::string& path, std::string_view record,
                    std::chrono::milliseconds lockWait);

// The byte whose lock stands for the lock of a whole file: far beyond any file's end, so
// that taking it never stops a reader of the records (Windows locks keep readers out of the
// locked range).
inline constexpr long long kAppendLockOffset = 0x4000000000000000LL;

} // namespace platform
