#include "tovo/core/ProgramSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace tovo {

namespace {

constexpr std::string_view kSection = "Setup";
constexpr std::string_view kRoot = "Skupno";
constexpr std::string_view kDataSet = "Userdir";

QString upperCased(const std::string& text)
{
    return QString::fromStdString(platform::upperForMatch(text));
}

} // namespace

QString heldRoot(const QString& root)
{
    return upperCased(platform::addBackslash(root.toStdString()));
}

ProgramSettings::ProgramSettings(const QString& programFolder)
    : m_path(programFolder + QStringLiteral("tovo.ini"))
{
}

platform::Result<RememberedChoice> ProgramSettings::read() const
{
    const platform::Result<platform::IniValues> ini =
        platform::IniFile(m_path.toStdString()).read();
    if (!ini)
        return ini.status();
    // A root written without its separator (by hand, or by an earlier version) is found again.
    return RememberedChoice{heldRoot(QString::fromStdString(ini->readString(kSection, kRoot))),
                            upperCased(ini->readString(kSection, kDataSet))};
}

platform::Status ProgramSettings::remember(const QString& root, const QString& dataSet) const
{
    platform::IniFile ini(m_path.toStdString());
    // A failed first write returns here, before Userdir is touched.
    if (platform::Status written = ini.writeString(kSection, kRoot, root.toStdString()); !written)
        return written;
    return ini.writeString(kSection, kDataSet, dataSet.toStdString());
}

} // namespace tovo
