// Every form under Xvfb with Openbox, drawn by the cross build's form_screens.exe under
// Wine, and tovo.exe's own window on a generated installation.

#include "support_installation.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using wintest::ProgramRun;
using wintest::runHere;
using wintest::windowsBuild;
using wintest::WindowsInstallation;
using wintest::winPath;

namespace {

// The size "<width>x<height>" of the program's main window that the form check drew.
QString drawnMainWindow(const QString& formsOutput)
{
    static const QRegularExpression drawn(QStringLiteral("^main-window: (\\d+) x (\\d+),"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = drawn.match(formsOutput);
    return m.hasMatch() ? m.captured(1) + u'x' + m.captured(2) : QString();
}

// Every form under Xvfb with Openbox (tests/gui/xvfb_forms.sh): screenshots beside the Linux
// ones and the fit check; then tovo.exe itself opens its window, no smaller than the form
// check drew it (the installation's maker texts may make it taller), waited for by its title.
TEST_F(WindowsInstallation, EveryFormFitsAndTheProgramsWindowIsNoSmallerThanDrawn)
{
    ASSERT_TRUE(QFile::copy(windowsBuild() + QStringLiteral("/tests/gui/gui_form_screens.exe"),
                            program + QStringLiteral("/gui_form_screens.exe")));
    // form_screens.exe under Wine, on the X display of xvfb_forms.sh.
    const QString screens = temp.filePath("form_screens");
    {
        QFile script(screens);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/usr/bin/env bash\n"
                                    "unset QT_QPA_PLATFORM\n"
                                    "out=$1; shift\n"
                                    "timeout -k 10 %1 '%2' '%3/gui_form_screens.exe' \"Z:$out\" "
                                    "\"$@\" | tr -d '\\r'\n"
                                    "exit \"${PIPESTATUS[0]}\"\n")
                         .arg(wintest::kProgramLimitSeconds)
                         .arg(QStringLiteral(TOVO_WINE), program)
                         .toUtf8());
    }
    ASSERT_TRUE(
        QFile::setPermissions(screens, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Wine's desktop process starts with the first window and keeps its display: the
    // prefix's processes so far ran without one.
    wine->stopAll();
    const QString formsOut = QStringLiteral(TOVO_BINARY_DIR "/tests/gui/xvfb-forms-windows");
    QProcessEnvironment environment = wine->environment();
    environment.insert(QStringLiteral("TOVO_FORM_FONTS"), QStringLiteral("stand-in"));
    const ProgramRun forms =
        runHere(QStringLiteral("bash"),
                {QStringLiteral(TOVO_SOURCE_DIR "/tests/gui/xvfb_forms.sh"), screens, formsOut}, {},
                environment);
    ASSERT_TRUE(forms.succeeded()) << "the forms under Wine: " << forms.describe();
    const QString drawn = drawnMainWindow(forms.out + forms.err);
    ASSERT_FALSE(drawn.isEmpty()) << "the form check drew no main window: " << forms.describe();
    EXPECT_TRUE(QFile::exists(formsOut + QStringLiteral("/stand-in")));

    wine->stopAll();
    const wintest::XDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
    QProcessEnvironment onDisplay = wine->environment();
    onDisplay.insert(QStringLiteral("DISPLAY"), display.name());
    onDisplay.insert(QStringLiteral("VERANT"), winPath(karven));
    QProcess manager;
    manager.setProcessEnvironment(onDisplay);
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.setStandardErrorFile(QProcess::nullDevice());
    manager.start(QStringLiteral("openbox"), {});
    QProcess window;
    window.setProcessEnvironment(onDisplay);
    window.setWorkingDirectory(program);
    window.setStandardOutputFile(temp.filePath("window.out"));
    window.setStandardErrorFile(temp.filePath("window.err"));
    window.start(QStringLiteral(TOVO_WINE), {QStringLiteral("tovo.exe")});
    ASSERT_TRUE(window.waitForStarted());
    QString id;
    const QDeadlineTimer bound(wintest::kProgramLimitSeconds * 1000);
    while (id.isEmpty() && !bound.hasExpired() && window.state() == QProcess::Running) {
        id = runHere(QStringLiteral("xdotool"),
                     {"search", "--onlyvisible", "--name", "^Priprava podatkov za prenos$"}, {},
                     onDisplay)
                 .out.section(u'\n', 0, 0)
                 .trimmed();
        if (id.isEmpty())
            QThread::msleep(100);
    }
    QString size;
    if (!id.isEmpty()) {
        const ProgramRun geometry =
            runHere(QStringLiteral("xdotool"), {"getwindowgeometry", id}, {}, onDisplay);
        static const QRegularExpression line(QStringLiteral("Geometry: (\\d+x\\d+)"));
        size = line.match(geometry.out).captured(1);
        runHere(QStringLiteral("import"),
                {"-window", id, formsOut + QStringLiteral("/tovo-exe-main-window.png")}, {},
                onDisplay);
    }
    wine->stopAll();
    window.waitForFinished(60000);
    manager.terminate();
    manager.waitForFinished(60000);
    ASSERT_FALSE(size.isEmpty()) << "the window of tovo.exe did not appear: "
                                 << servertest::readFile(temp.filePath("window.err")).toStdString();
    EXPECT_GE(size.section(u'x', 0, 0).toInt(), drawn.section(u'x', 0, 0).toInt())
        << "tovo.exe's window is " << size.toStdString()
        << ", smaller than the form check drew it (" << drawn.toStdString() << ")";
    EXPECT_GE(size.section(u'x', 1, 1).toInt(), drawn.section(u'x', 1, 1).toInt())
        << "tovo.exe's window is " << size.toStdString()
        << ", smaller than the form check drew it (" << drawn.toStdString() << ")";
}

} // namespace
