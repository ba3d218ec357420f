#pragma once
// The office's own settings, apart from the maker's install.ini: the ones an administrator
// of the office sets for every workstation (FailureMailTo, OverdueDays, HealthCheckUrl,
// Proxy, UpdateOffer, VERANT). Besides install.ini they come from places only the
// computer's administrators can write, strongest first:
//
//   Group Policy (HKLM\Software\Policies\tovo)
//   > the installer's properties (HKLM\Software\tovo\Office)
//   > office.ini in the machine's settings folder ([Office]; %ProgramData%\tovo, /etc/tovo)
//   > install.ini beside the program
//
// A place a user could have written is refused as a whole; a name that is no office setting
// (a scramble constant, a password) is ignored there. Both are told in notes().

#include "platform/MachineSettings.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovo {

// Where an office setting came from, strongest first.
enum class OfficeSource
{
    Policy,
    Installation,
    OfficeFile,
    InstallFile
};

// One place's office settings.
struct OfficeLayer
{
    OfficeSource source = OfficeSource::OfficeFile;
    QString where;                     // the file's path or the registry key's name
    std::map<QString, QString> values; // office keys as officeKeys() spells them
    QStringList notes; // the place refused, names ignored (Slovenian, for the log and --help)
};

class OfficeSettings
{
public:
    // FailureMailTo, OverdueDays, HealthCheckUrl, Proxy, UpdateOffer, VERANT.
    static const QStringList& officeKeys();

    // office.ini at `path`, section [Office], when only administrators can have written it;
    // a missing file gives an empty layer without notes.
    static OfficeLayer readFile(const QString& path);
    // Values of a registry place (none where there is no registry), refused as readFile().
    static OfficeLayer readRegistry(platform::MachineRegistry place);
    // The office.ini of this computer: platform::machineSettingsFolder() + "office.ini".
    static QString machineFilePath();
    // Group Policy, the installer's properties and office.ini of this computer.
    static OfficeSettings machine();

    // Layers in any order; the strongest source wins.
    static OfficeSettings fromLayers(std::vector<OfficeLayer> layers);

    struct Choice
    {
        QString value;
        OfficeSource source;
        QString where;
    };
    // The value of the strongest layer that gives `key` (either case) a non-empty value.
    std::optional<Choice> value(const QString& key) const;

    QStringList notes() const;

private:
    std::vector<OfficeLayer> m_layers; // strongest first
};

// "pravilnik skupine", "lastnost namestitve", "office.ini", "install.ini".
QString officeSourceName(OfficeSource source);

} // namespace tovo
