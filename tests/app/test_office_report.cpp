/*
 * Checks the report that says which place gave each office setting. The test starts from values of
 * install.ini, lays a policy layer and an office.ini layer over them, and compares the complete
 * list of report lines, so that an extra line, another order or a printed value fails it. VERANT
 * differs from the rest: the value of the environment is handed to the report as an argument.
 */
#include "tovo/app/OfficeReport.h"

#include <gtest/gtest.h>

namespace {

using tovo::OfficeLayer;
using tovo::OfficeSettings;
using tovo::OfficeSource;

// The administrator reads, for each office setting, the place that gave it, and never an
// address or value (a health-check address may carry the workstation's key).
TEST(OfficeReport, NamesEachSettingsPlaceAndNoValue)
{
    tovo::InstallSettings install = tovo::InstallSettings::fromValues(
        {{"Proxy", "http://maker.invalid:8080"}}, QStringLiteral("/opt/tovo/install.ini"));
    OfficeLayer policy;
    policy.source = OfficeSource::Policy;
    policy.where = QStringLiteral("HKLM\\Software\\Policies\\tovo");
    policy.values = {{"HealthCheckUrl", "https://hc.example.invalid/secret-key"}};
    OfficeLayer file;
    file.source = OfficeSource::OfficeFile;
    file.where = QStringLiteral("/etc/tovo/office.ini");
    file.values = {{"OverdueDays", "5"}, {"VERANT", "/srv/karven"}};
    // A layer's notes come out after the settings, indented like them.
    file.notes << QStringLiteral("/etc/tovo/office.ini: SCRAMBLESEED ni nastavitev pisarne in ni "
                                 "upoštevan.");
    // No key is in both layers, so neither has to give way to the other here.
    install.overlayOffice(OfficeSettings::fromLayers({file, policy}));

    struct Case
    {
        QString verantOfEnvironment;
        QString verantLine;
    };
    // office.ini gives VERANT in both cases; once the environment has one, the line names the
    // environment instead.
    for (const Case& c :
         {Case{QString(), QStringLiteral("  VERANT: office.ini (/etc/tovo/office.ini)")},
          Case{QStringLiteral("/home/k"), QStringLiteral("  VERANT: okolje")}}) {
        // A newline at the end of the report would add an empty last element and fail the
        // comparison.
        const QStringList lines =
            tovo::officeSettingsReport(install, c.verantOfEnvironment).split(u'\n');
        const QStringList expected = {
            QStringLiteral("Nastavitve pisarne (prednost: pravilnik skupine, lastnost namestitve, "
                           "office.ini, install.ini):"),
            QStringLiteral("  FailureMailTo: ni nastavljeno"),
            QStringLiteral("  OverdueDays: office.ini (/etc/tovo/office.ini)"),
            QStringLiteral("  HealthCheckUrl: pravilnik skupine (HKLM\\Software\\Policies\\tovo)"),
            QStringLiteral("  Proxy: install.ini (/opt/tovo/install.ini)"),
            QStringLiteral("  UpdateOffer: ni nastavljeno"),
            c.verantLine,
            QStringLiteral("  /etc/tovo/office.ini: SCRAMBLESEED ni nastavitev pisarne in ni "
                           "upoštevan."),
        };
        EXPECT_EQ(lines, expected);
    }
}

} // namespace
