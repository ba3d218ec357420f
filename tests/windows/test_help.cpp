// "Pomoč" of the packaged program under Wine: the window's button hands the package's
// tovo.chm to the system's viewer of compiled help files, and without it says that there is
// no help. The prefix's association for .chm is a recorder (cmd writing the file it was given
// into a file), so that the check sees what the viewer would have opened.

#include "support_installation.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using wintest::ProgramRun;
using wintest::windowsBuild;
using wintest::WindowsInstallation;
using wintest::winPath;

namespace {

// What the recorder wrote: the path it was given, without quotes and line end, in lower case
// with backslashes (Windows' paths are not case-sensitive).
QString recordedPath(const QString& file)
{
    QString text = QString::fromLocal8Bit(servertest::readFile(file)).trimmed();
    text.remove(u'"');
    return text.replace(u'/', u'\\').toLower();
}

TEST_F(WindowsInstallation, HelpHandsThePackagesCompiledManualToTheSystemsViewer)
{
    const QString manual = program + QStringLiteral("/tovo.chm");
    ASSERT_TRUE(QFile::exists(manual)) << "the package has no tovo.chm";
    EXPECT_TRUE(servertest::readFile(manual).startsWith("ITSF")) << "tovo.chm is no compiled help";
    ASSERT_TRUE(QFile::copy(windowsBuild() + QStringLiteral("/tests/gui/gui_help.exe"),
                            program + QStringLiteral("/gui_help.exe")));

    // The recorder in the place of the viewer of .chm files.
    const QString record = wine->driveC() + QStringLiteral("/help-opened.txt");
    for (const QStringList& key :
         {QStringList{"add", "HKCR\\.chm", "/ve", "/d", "tovotest.chm", "/f"},
          QStringList{"add", "HKCR\\tovotest.chm\\shell\\open\\command", "/ve", "/d",
                      "C:\\windows\\system32\\cmd.exe /c echo \"%1\">C:\\help-opened.txt", "/f"}}) {
        const ProgramRun added = wine->run(QStringLiteral("reg"), key);
        ASSERT_TRUE(added.succeeded()) << added.describe();
    }

    wine->stopAll();
    const wintest::XDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("VERANT"), winPath(karven));

    struct Case
    {
        const char* name;
        bool manualThere;
    };
    for (const Case& c : {Case{"the package's tovo.chm", true}, Case{"no tovo.chm", false}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        if (!c.manualThere)
            ASSERT_TRUE(QFile::remove(manual));
        const ProgramRun clicked =
            wine->run(program + QStringLiteral("/gui_help.exe"), {}, environment);
        if (c.manualThere) {
            EXPECT_TRUE(clicked.succeeded()) << "Pomoč told the clerk: " << clicked.describe();
            // The viewer starts on its own; its record is waited for, within the bound of
            // any one program.
            const QDeadlineTimer bound(wintest::kProgramLimitSeconds * 1000);
            while (recordedPath(record).isEmpty() && !bound.hasExpired())
                QThread::msleep(100);
            EXPECT_EQ(recordedPath(record), winPath(manual).replace(u'/', u'\\').toLower())
                << "the viewer was not given the package's tovo.chm";
        } else {
            EXPECT_EQ(clicked.exitCode, 1) << clicked.describe();
            EXPECT_TRUE(clicked.out.contains(QStringLiteral(
                "message: Pomoč ni na voljo: datoteke s pomočjo (tovo.chm) ni v mapi programa.")))
                << clicked.describe();
            wine->stopAll();
            EXPECT_FALSE(QFile::exists(record)) << "a viewer was started without a help file";
        }
    }
    wine->stopAll();
}

} // namespace
