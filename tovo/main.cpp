// Entry of the transfer program: the program-wide formats, then the window or one of the
// command-line modes that need no display.

#include "desktop/ProgramLook.h"
#include "platform/Console.h"
#include "platform/Paths.h"
#include "tovo/prepare/ProgramFormats.h"
#include "tovo/shell/ConsoleOperator.h"
#include "tovo/shell/DataSets.h"
#include "tovo/shell/HeadlessHistory.h"
#include "tovo/shell/HeadlessRun.h"
#include "tovo/shell/HeadlessUpdate.h"
#include "tovo/shell/StartupContext.h"
#include "tovo/shell/tovo1.h"
#include "tovo/update/ProgramUpgrade.h"
#include "tovo_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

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

void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Priprava podatkov za prenos: prepares a KARVEN data set for transfer."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("list-data-sets"),
                      QStringLiteral("Print the data sets of an installation root, one a line, "
                                     "as the window lists them, and exit.")});
    parser.addOption({QStringLiteral("root"),
                      QStringLiteral("Installation root for --list-data-sets, --run and --history "
                                     "(default: the first root of VERANT, or for --run the "
                                     "one remembered in tovo.ini)."),
                      QStringLiteral("ROOT")});
    // Headless transfer (--run and its options) registers here.
    tovo::addHeadlessOptions(parser);
    // The transfer history on the console (--history, --since, --json).
    tovo::addHistoryOptions(parser);
    // The update check without a window (--update, --yes).
    tovo::addUpdateOptions(parser);
}

// The data sets of a root as ListBox1 would show them.
int listDataSets(const QCommandLineParser& parser)
{
    QString root;
    if (parser.isSet(QStringLiteral("root"))) {
        root = parser.value(QStringLiteral("root"));
    } else {
        const QString verant = tovo::StartupInputs::fromProcess().readEnvironment("VERANT");
        if (verant.isEmpty()) {
            tovo::writeConsoleLine(
                stderr, QStringLiteral("Environment spremenljivka VERANT ni definirana."));
            tovo::writeConsoleLine(stderr, QStringLiteral("Izvajanje programa ni možno."));
            return 1;
        }
        root = tovo::splitList(tovo::upperCase(verant), QLatin1Char(';')).value(0);
    }
    QStringList list;
    tovo::ListDataSets(tovo::upperCase(tovo::addBackslash(root)), list);
    for (const QString& name : list) {
        tovo::writeConsoleLine(stdout, name);
    }
    return 0;
}

// Help, the version and a command line that cannot be used are answered on the console,
// not in a message box as Qt does on Windows when no console is attached: a scheduled run
// would wait on the box with nobody to close it. The exit code when the program should end.
std::optional<int> answerCommandLine(QCommandLineParser& parser)
{
    if (!parser.parse(QCoreApplication::arguments())) {
        tovo::writeConsoleLine(stderr, parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        tovo::writeConsole(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        tovo::writeConsoleLine(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                                           QCoreApplication::applicationVersion());
        return 0;
    }
    return std::nullopt;
}

// True when the command line asks for a mode that runs without a window.
bool wantsHeadless(const QStringList& args)
{
    for (const QString& arg : args) {
        if (arg == QLatin1String("--list-data-sets") || arg == QLatin1String("--help") ||
            arg == QLatin1String("-h") || arg == QLatin1String("--help-all") ||
            arg == QLatin1String("--version") || arg == QLatin1String("-v") ||
            arg == QLatin1String("--run") || arg == QLatin1String("--update") ||
            arg == QLatin1String("--history")) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("tovo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOVO_FILE_VERSION));
    fixProgramFormats();

    const QStringList args = arguments(argc, argv);
    // Started by an upgrade: the files that the old version kept for a rollback go now.
    if (args.contains(tovo::kAfterUpgradeArgument)) {
        tovo::finishUpgrade(QString::fromStdString(platform::programFolder()));
    }
    if (wantsHeadless(args)) {
        // The lines go to the console the program was started from, or where its caller
        // redirected them.
        platform::useParentConsole();
        // No display is needed, so no GUI application object either.
        QCoreApplication app(argc, argv);
        // A replacement of the program's files that was interrupted is completed or undone
        // before anything else runs; the window does this in its update step.
        const tovo::InterruptedUpgrade recovered =
            tovo::recoverInterruptedUpgrade(QString::fromStdString(platform::programFolder()));
        if (!recovered.message.isEmpty()) {
            tovo::writeConsoleLine(stderr, recovered.message);
        }
        QCommandLineParser parser;
        describeOptions(parser);
        if (const std::optional<int> answered = answerCommandLine(parser)) {
            return *answered;
        }
        if (parser.isSet(QStringLiteral("list-data-sets"))) {
            return listDataSets(parser);
        }
        // --run: the headless transfer dispatches here.
        if (tovo::wantsHeadlessRun(parser)) {
            return tovo::runHeadless(parser);
        }
        if (tovo::wantsHistory(parser)) {
            return tovo::runHistory(parser);
        }
        if (tovo::wantsUpdate(parser)) {
            return tovo::runUpdate(parser);
        }
        parser.showHelp(2);
    }

    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);
    desktop::prepareWindows(app, QCoreApplication::applicationDirPath(), QStringLiteral("tovo"));

    TForm1 form(tovo::StartupInputs::fromProcess());
    if (!form.FormCreate()) {
        return 1;
    }
    form.show();
    return app.exec();
}
