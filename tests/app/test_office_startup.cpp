// Start-up puts the office's settings over install.ini and takes the office's VERANT only for
// a computer whose environment names no roots.

#include "tovo/app/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OfficeStartup, OfficeSettingsReachTheRunAndVerantOnlyWithoutTheEnvironments)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString program = tmp.path() + "/tovo/";
    ASSERT_TRUE(QDir().mkpath(program));
    QFile ini(program + "install.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // OverdueDays is also in the office layer below, with 3 against 7, while FailureMailTo is only
    // here: the first must be replaced and the second must survive.
    ini.write("[Install]\r\nOverdueDays=7\r\nFailureMailTo=maker@example.invalid\r\n");
    // Closed so that the buffered text is on disk before startUp reads it.
    ini.close();

    struct Case
    {
        const char* name;
        QString environmentVerant;
        QString verant; // what start-up takes
    };
    const QString office = tmp.path() + "/OFFICE-KARVEN";
    // The office offers its VERANT in both cases, so only the environment makes the difference.
    for (const Case& c :
         {Case{"no VERANT in the environment", QString(), office},
          Case{"the environment's VERANT", tmp.path() + "/OWN", tmp.path() + "/OWN"}}) {
        SCOPED_TRACE(c.name);
        tovo::StartupInputs in;
        in.programFolder = program;
        // Capturing by reference is enough, because the inputs are used only within this pass of
        // the loop.
        in.readEnvironment = [&](const char* name) {
            return QByteArray(name) == "VERANT" ? c.environmentVerant : QString();
        };
        in.fileVersion = "3.0.24.0";
        in.userDataFolder = tmp.path() + "/data/";
        // Stands in for the system's own places, so the test depends on no policy of the computer
        // it runs on.
        in.readOffice = [&] {
            tovo::OfficeLayer layer;
            layer.source = tovo::OfficeSource::Policy;
            layer.where = "HKLM\\Software\\Policies\\tovo";
            layer.values = {{"OverdueDays", "3"}, {"VERANT", office}};
            return tovo::OfficeSettings::fromLayers({layer});
        };
        const tovo::Startup startup = tovo::startUp(in);
        EXPECT_EQ(startup.verantAsSet, c.verant);
        EXPECT_EQ(startup.context.install.overdueDays().value(), 3);
        EXPECT_EQ(startup.context.install.failureMailTo(), QStringLiteral("maker@example.invalid"));
    }
}

} // namespace
