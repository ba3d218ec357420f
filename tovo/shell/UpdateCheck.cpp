#include "tovo/shell/UpdateCheck.h"

#include "platform/Paths.h"
#include "tovo/shell/MessageBoxes.h"

#include <utility>

namespace tovo {

UpdateCheck::UpdateCheck(QString programFolder) : m_programFolder(std::move(programFolder)) {}

bool UpdateCheck::CheckUpdate(bool /*justCheck*/)
{
    return false;
}

void UpdateCheck::runStartupStep(MessageBoxes& boxes)
{
    if (!CheckUpdate(true)) {
        return;
    }
    // The question has no owner window: the main window is not shown yet.
    if (!boxes.askYesNo(nullptr, kUpgradeCaption, kUpgradeQuestion)) {
        return;
    }
    const std::string marker = (m_programFolder + QStringLiteral("upgrade.txt")).toStdString();
    if (platform::fileExists(marker)) {
        platform::deleteFile(marker); // a file that stays does not stop the upgrade
    }
    CheckUpdate(false);
}

} // namespace tovo
