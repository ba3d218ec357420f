#pragma once
// The program update check that opens start-up: ask the maker's update server whether a
// newer version exists and, when the operator agrees, hand over to the upgrade.

#include <QString>

namespace tovo {

class MessageBoxes;

class UpdateCheck
{
public:
    // `programFolder` ends with a separator; "upgrade.txt" lies in it.
    explicit UpdateCheck(QString programFolder);
    virtual ~UpdateCheck() = default;
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // With justCheck true: true exactly when the server announces a version above 3.0.23
    // with at least one file to download; false in every other case, also when the server
    // cannot be reached. With justCheck false: starts the upgrade (result not used).
    // The update server is not asked yet: this reports "no update" until the download,
    // the signature check and the replacement of the program files are built.
    virtual bool CheckUpdate(bool justCheck);

    // The first step of start-up: when an update exists and the operator answers Yes,
    // "upgrade.txt" beside the program is removed and the upgrade is started. Start-up
    // goes on in every case.
    void runStartupStep(MessageBoxes& boxes);

private:
    QString m_programFolder;
};

// The question of the update step, exactly as the operator sees it.
inline const QString kUpgradeQuestion =
    QStringLiteral("Obstaja novejša verzija programa. \r\nAli naj nadgradim program?");
inline const QString kUpgradeCaption = QStringLiteral("Nadgradnja programa");

} // namespace tovo
