/*
 * Takes one or two file locks for a run, the work folder's first and the data set's second, under
 * one shared deadline. Each goes through takeOne(), which tries without waiting, then announces
 * the wait and tries again with the time left. The locks live in the RunLocks object, so a failure
 * on the second drops the first together with it.
 */
#include "tovo/app/RunLocks.h"

#include "platform/Paths.h"

namespace tovo {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds leftUntil(Clock::time_point deadline)
{
    // The cast cuts off fractions, so less than a millisecond left counts as none; a deadline that
    // has passed gives zero and not a negative wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

QString waitingText(const char* busy, std::chrono::milliseconds wait)
{
    // Rounds up, so that a short wait is not announced as 0 s: 1500 ms gives (1500 + 999) / 1000 =
    // 2.
    const qint64 seconds = (wait.count() + 999) / 1000;
    // Keeps the busy text up to its first full stop, which the added sentence puts back.
    return QString::fromUtf8(busy).section(QStringLiteral(". "), 0, 0) +
           QStringLiteral(". Čakam, da se konča (največ %1 s).").arg(seconds);
}

// One lock: a try at once, then, when another run holds it, the wait that is left.
platform::Result<platform::FileLock> takeOne(const QString& path, const char* busy,
                                             Clock::time_point deadline,
                                             const std::function<void(const QString&)>& waiting)
{
    platform::Result<platform::FileLock> lock =
        platform::FileLock::take(path.toStdString(), std::chrono::milliseconds(0));
    const std::chrono::milliseconds left = leftUntil(deadline);
    // Waiting helps against a busy lock alone; any other fault is returned at once.
    if (!lock && lock.status().isBusy() && left.count() > 0) {
        if (waiting)
            waiting(waitingText(busy, left));
        lock = platform::FileLock::take(path.toStdString(), left);
    }
    if (!lock && lock.status().isBusy())
        return platform::Status::busy(busy).withDetail(lock.status().message());
    return lock;
}

QString withoutTrailingSeparator(QString folder)
{
    // Stops at one character, so that the root "/" stays.
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

} // namespace

QString RunLocks::workFolderLockPath(const QString& workFolder)
{
    return withoutTrailingSeparator(workFolder) + QStringLiteral(".lock");
}

QString RunLocks::dataSetLockPath(const QString& dataSetFolder)
{
    // The data set's folder as it is spelt on disk, so that every run of it meets one file.
    const QString folder = QString::fromStdString(
        platform::resolvePath(platform::addBackslash(dataSetFolder.toStdString())));
    return folder + QStringLiteral("tovo.lock");
}

platform::Result<RunLocks> RunLocks::take(const QString& workFolder, const QString& dataSetFolder,
                                          std::chrono::milliseconds wait,
                                          const std::function<void(const QString&)>& waiting)
{
    // Fixed once for both locks: of 30 s, 20 spent on the work folder leave 10 for the data set.
    const Clock::time_point deadline = Clock::now() + wait;
    RunLocks locks;
    platform::Result<platform::FileLock> work =
        takeOne(workFolderLockPath(workFolder), kWorkFolderBusyMessage, deadline, waiting);
    if (!work)
        return work.status();
    locks.m_workFolder.emplace(std::move(*work));
    if (dataSetFolder.isEmpty())
        return locks;
    platform::Result<platform::FileLock> dataSet =
        takeOne(dataSetLockPath(dataSetFolder), kDataSetBusyMessage, deadline, waiting);
    if (!dataSet)
        return dataSet.status();
    locks.m_dataSet.emplace(std::move(*dataSet));
    return locks;
}

} // namespace tovo
