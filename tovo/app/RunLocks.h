#pragma once
// The locks one run holds from its first check to its last step, across processes and users:
// one on its work folder, so that no two runs fill and pack the same work copies, and one on
// the data set it transfers, so that the window and a scheduled run of one client never
// deliver at the same time.

#include "platform/FileLock.h"
#include "platform/Status.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tovo {

// What a second run of the same data set is told.
inline constexpr const char* kDataSetBusyMessage =
    "Prenos teh podatkov že poteka (v drugem oknu ali kot načrtovani prenos). Počakajte, da "
    "se konča, in poskusite znova.";
// What a second run of the same work folder (another data set, the same user) is told.
inline constexpr const char* kWorkFolderBusyMessage =
    "Delovno mapo že uporablja drug prenos (v drugem oknu ali kot načrtovani prenos). "
    "Počakajte, da se konča, in poskusite znova.";

class RunLocks
{
public:
    // Takes the lock of `workFolder` (a file beside it, since the folder itself is emptied)
    // and then of `dataSetFolder` (a file in it; none when the text is empty), waiting at most
    // `wait` in all while another run holds either. Before it waits, `waiting` is told why
    // (when set and `wait` is not zero). Fails with a busy Status (isBusy()) carrying the
    // Slovenian text above when another run still holds a lock, or with the lock file's
    // own fault; no lock is held then.
    static platform::Result<RunLocks> take(const QString& workFolder, const QString& dataSetFolder,
                                           std::chrono::milliseconds wait,
                                           const std::function<void(const QString&)>& waiting = {});

    // The lock files: "<work folder without its separator>.lock" and the data set's
    // "tovo.lock".
    static QString workFolderLockPath(const QString& workFolder);
    static QString dataSetLockPath(const QString& dataSetFolder);

private:
    RunLocks() = default;

    std::optional<platform::FileLock> m_workFolder;
    std::optional<platform::FileLock> m_dataSet;
};

} // namespace tovo
