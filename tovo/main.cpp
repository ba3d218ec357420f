// Entry of the transfer program: the program-wide formats, then the window or one of the
// commands that need no display.

#include "desktop/ProcessSetup.h"
#include "desktop/ProgramLook.h"
#include "platform/Paths.h"
#include "tovo/app/Startup.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/Commands.h"
#include "tovo/core/ProgramFormats.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/SingleInstance.h"
#include "tovo/update/ProgramUpgrade.h"
#include "tovo_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QStringList>

namespace {

// Dates as dd.mm.yyyy and numbers as 1.234,5 whatever the system says, for the whole run.
// The locale is fixed once here; nothing follows later changes of the regional settings.
void fixProgramFormats()
{
    tovo::programFormats() = tovo::ProgramFormats{};
    QLocale::setDefault(QLocale(QLocale::Slovenian, QLocale::Slovenia));
}

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int k = 0; k < argc; ++k) {
        list.append(QString::fromLocal8Bit(argv[k]));
    }
    return list;
}

// The running window comes to the front when the program is started again. A test that
// starts the program twice names a file in TOVO_ACTIVATION_LOG, which gets one line per
// activation.
void bringToFront(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
    const QString log = qEnvironmentVariable("TOVO_ACTIVATION_LOG");
    if (log.isEmpty())
        return;
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write("activated\n");
}

} // namespace

int main(int argc, char** argv)
{
    desktop::prepareProcess();
    QCoreApplication::setApplicationName(QStringLiteral("tovo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOVO_FILE_VERSION));
    fixProgramFormats();

    const QStringList args = arguments(argc, argv);
    // Started by an upgrade: the files that the old version kept for a rollback go now.
    if (args.contains(tovo::kAfterUpgradeArgument)) {
        tovo::finishUpgrade(QString::fromStdString(platform::programFolder()));
    }
    if (tovo::wantsCommandLineMode(args)) {
        return tovo::runCommandLine(argc, argv);
    }

    QApplication app(argc, argv);
    QCommandLineParser parser;
    tovo::describeOptions(parser);
    parser.process(app);
    desktop::prepareWindows(app, QCoreApplication::applicationDirPath(), QStringLiteral("tovo"));

    // One window per user: a second start only brings the first one to the front.
    tovo::SingleInstance instance;
    if (instance.activateRunning()) {
        return 0;
    }
    // Two starts at the same moment: the one that did not get the name gives way. A name that
    // cannot be had at all leaves the window working; a second start then opens another.
    if (!instance.listen() && instance.activateRunning()) {
        return 0;
    }

    tovo::MainWindow window(tovo::StartupInputs::fromProcess());
    QObject::connect(&instance, &tovo::SingleInstance::activationRequested, &window,
                     [&window] { bringToFront(window); });
    if (!window.start()) {
        return 1;
    }
    window.show();
    return app.exec();
}
