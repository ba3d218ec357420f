/*
 * Turns the origins of the office settings into one text; the overload without arguments gathers
 * this computer's inputs, and the other reports on whatever it is given.
 */
#include "tovo/app/OfficeReport.h"

#include "platform/Environment.h"
#include "platform/Paths.h"

namespace tovo {

QString officeSettingsReport(const InstallSettings& install, const QString& verantOfEnvironment)
{
    QStringList lines;
    lines << QStringLiteral("Nastavitve pisarne (prednost: pravilnik skupine, lastnost "
                            "namestitve, office.ini, install.ini):");
    for (const QString& key : OfficeSettings::officeKeys()) {
        // A VERANT of the environment that is not empty is reported alone; where else the key may
        // be set is then neither asked nor shown.
        if (key == QLatin1String("VERANT") && !verantOfEnvironment.isEmpty()) {
            lines << QStringLiteral("  VERANT: okolje");
            continue;
        }
        // A key without an origin still gets its line, so the list names every office key.
        const std::optional<OfficeSettings::Choice> origin = install.officeOrigin(key);
        lines << (origin ? QStringLiteral("  %1: %2 (%3)")
                               .arg(key, officeSourceName(origin->source), origin->where)
                         : QStringLiteral("  %1: ni nastavljeno").arg(key));
    }
    for (const QString& note : install.office().notes())
        lines << QStringLiteral("  ") + note;
    return lines.join(QLatin1Char('\n'));
}

QString officeSettingsReport()
{
    const QString programFolder = QString::fromStdString(platform::programFolder());
    return officeSettingsReport(
        InstallSettings::loadForComputer(programFolder + QStringLiteral("install.ini")),
        QString::fromStdString(platform::readEnvironment("VERANT")));
}

} // namespace tovo
