/*
 * Collects the settings an office gives to a whole computer, from two registry places and
 * office.ini, and answers for a key with the strongest non-empty value. Each place is read into a
 * layer with its source, its location, the accepted values and notes. A place that cannot be read
 * adds a note and no values, so the others still count. machine() reads the places, fromLayers()
 * puts them in order of strength, and value() relies on that order.
 */
#include "tovo/core/OfficeSettings.h"

#include "platform/IniFile.h"

#include <algorithm>

namespace tovo {

namespace {

// The matching name of officeKeys() for `name` in any case; empty when it is none of them.
QString officeKeyFor(const QString& name)
{
    // Returns the list's own spelling, so " proxy " gives "Proxy"; the layers are keyed by that
    // spelling, and value() finds it by exact comparison.
    for (const QString& key : OfficeSettings::officeKeys())
        if (key.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return key;
    return {};
}

void takeValue(OfficeLayer& layer, const QString& name, const QString& value)
{
    const QString key = officeKeyFor(name);
    if (key.isEmpty())
        layer.notes << QStringLiteral("%1: %2 ni nastavitev pisarne in ni upoštevan.")
                           .arg(layer.where, name);
    else
        layer.values[key] = value.trimmed();
}

} // namespace

const QStringList& OfficeSettings::officeKeys()
{
    // overlayOffice() in InstallSettings walks this list too. A key added here must also be in its
    // kKeys if install.ini may give it.
    static const QStringList keys = {
        QStringLiteral("FailureMailTo"),  QStringLiteral("OverdueDays"),
        QStringLiteral("HealthCheckUrl"), QStringLiteral("Proxy"),
        QStringLiteral("UpdateOffer"),    QStringLiteral("VERANT"),
    };
    return keys;
}

OfficeLayer OfficeSettings::readFile(const QString& path)
{
    OfficeLayer layer;
    layer.source = OfficeSource::OfficeFile;
    layer.where = path;
    const platform::Status trusted = platform::checkAdministratorsOnly(path.toStdString());
    // A missing file is normal and leaves no note. Any other failed check does, and the file is
    // then not read at all.
    if (trusted.kind() == platform::Status::Kind::NotFound)
        return layer;
    if (!trusted) {
        layer.notes << QString::fromStdString(trusted.message());
        return layer;
    }
    const platform::Result<platform::IniValues> ini = platform::IniFile(path.toStdString()).read();
    if (!ini) {
        layer.notes << QString::fromStdString(ini.status().message());
        return layer;
    }
    for (const std::string& name : ini->keysOf("Office"))
        takeValue(layer, QString::fromStdString(name),
                  QString::fromStdString(ini->readString("Office", name)));
    return layer;
}

OfficeLayer OfficeSettings::readRegistry(platform::MachineRegistry place)
{
    OfficeLayer layer;
    layer.source = place == platform::MachineRegistry::Policy ? OfficeSource::Policy
                                                              : OfficeSource::Installation;
    layer.where = QString::fromStdString(platform::machineRegistryName(place));
    const platform::MachineRegistryValues read = platform::readMachineRegistry(place);
    if (read.status.kind() == platform::Status::Kind::NotFound)
        return layer;
    if (!read.status) {
        layer.notes << QString::fromStdString(read.status.message());
        return layer;
    }
    for (const auto& [name, value] : read.values)
        takeValue(layer, QString::fromStdString(name), QString::fromStdString(value));
    return layer;
}

QString OfficeSettings::machineFilePath()
{
    const std::string folder = platform::machineSettingsFolder();
    // The file name is appended directly, so the folder has to end with its separator.
    return folder.empty() ? QString()
                          : QString::fromStdString(folder) + QStringLiteral("office.ini");
}

OfficeSettings OfficeSettings::machine()
{
    std::vector<OfficeLayer> layers;
    layers.push_back(readRegistry(platform::MachineRegistry::Policy));
    layers.push_back(readRegistry(platform::MachineRegistry::Installation));
    if (const QString file = machineFilePath(); !file.isEmpty())
        layers.push_back(readFile(file));
    return fromLayers(std::move(layers));
}

OfficeSettings OfficeSettings::fromLayers(std::vector<OfficeLayer> layers)
{
    // The numeric order of OfficeSource decides the strength, lowest first, so reordering its
    // enumerators changes which place wins. The stable sort keeps layers of the same source in the
    // order given.
    std::stable_sort(layers.begin(), layers.end(), [](const OfficeLayer& a, const OfficeLayer& b) {
        return static_cast<int>(a.source) < static_cast<int>(b.source);
    });
    OfficeSettings settings;
    settings.m_layers = std::move(layers);
    return settings;
}

std::optional<OfficeSettings::Choice> OfficeSettings::value(const QString& key) const
{
    const QString name = officeKeyFor(key);
    for (const OfficeLayer& layer : m_layers) {
        const auto found = layer.values.find(name);
        // An empty value is passed over, so a stronger place cannot blank out a setting of a
        // weaker one.
        if (found != layer.values.end() && !found->second.isEmpty())
            return Choice{found->second, layer.source, layer.where};
    }
    return std::nullopt;
}

QStringList OfficeSettings::notes() const
{
    QStringList all;
    for (const OfficeLayer& layer : m_layers)
        all << layer.notes;
    return all;
}

QString officeSourceName(OfficeSource source)
{
    // A new enumerator needs its own case; without one, the messages that name the source would
    // show an empty name.
    switch (source) {
    case OfficeSource::Policy:
        return QStringLiteral("pravilnik skupine");
    case OfficeSource::Installation:
        return QStringLiteral("lastnost namestitve");
    case OfficeSource::OfficeFile:
        return QStringLiteral("office.ini");
    case OfficeSource::InstallFile:
        return QStringLiteral("install.ini");
    }
    return {};
}

} // namespace tovo
