#include "tovo/app/DeliveryWatch.h"

#include "platform/Paths.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSettings.h"
#include "tovo/history/TransferHistory.h"

namespace tovo {

namespace {

QString settingsFileOf(const QString& dataSetFolder)
{
    QString folder = dataSetFolder;
    // Takes off every trailing separator, so that "X//" and "X" lead to the same settings file.
    while (folder.endsWith(QLatin1Char(platform::kPathSeparator)) || folder.endsWith(u'/'))
        folder.chop(1);
    return transferSettingsPath(folder, QString());
}

} // namespace

platform::Result<int> overdueDaysOf(const InstallSettings& install, const QString& settingsFile)
{
    TransferSettings settings;
    if (platform::Status loaded = loadForRun(settings, settingsFile); !loaded)
        return loaded;
    if (settings.overdueDays)
        return *settings.overdueDays;
    return install.overdueDays();
}

OverdueCheck overdueCheckOf(const InstallSettings& install, const QString& dataSetFolder,
                            const QDateTime& now)
{
    const platform::Result<int> days = overdueDaysOf(install, settingsFileOf(dataSetFolder));
    if (!days)
        return {true, QString::fromStdString(days.status().message())};
    return checkOverdue(lastSuccessfulTransfer(historyPath(dataSetFolder)), *days, now);
}

DeliveryNotices deliveryNoticesOf(const InstallSettings& install, const QString& dataSetFolder,
                                  const QDateTime& now)
{
    DeliveryNotices notices;
    if (const OverdueCheck check = overdueCheckOf(install, dataSetFolder, now); check.overdue)
        notices.overdue = check.text;
    if (const auto lines = readHistoryLines(historyPath(dataSetFolder)); lines) {
        if (const std::optional<TransferRecord> failed = failedUnattendedRun(*lines))
            notices.failedRun = failedUnattendedText(*failed);
    }
    return notices;
}

} // namespace tovo
