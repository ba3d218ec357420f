// The built program's command line: --list-data-sets prints what the data-set list would show and
// needs no display.

#include "installation_fixture.h"
#include "tovo_version.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

using programtest::Outcome;

// Runs the built program with an environment that has no display at all: a window would
// fail to start.
Outcome runTovo(const QStringList& arguments, const QMap<QString, QString>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values inherited from the machine that runs the tests would otherwise reach the program, and
    // a case that needs VERANT undefined would find it set.
    for (const char* name : {"VERANT", "VRN_EXTMAIL", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env.remove(QString::fromLatin1(name));
    }
    // Set outright, because an inherited platform such as offscreen would let a window open
    // unnoticed. With xcb and no display, Qt cannot start a graphical application.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The values of the case go in last, so they win over anything set or removed above.
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        env.insert(it.key(), it.value());
    }
    return programtest::runProgram(QStringLiteral(TOVO_BINARY_DIR "/tovo/tovo"), arguments, env);
}

TEST(ListDataSetsCommand, PrintsTheListOfARoot)
{
    programtest::Installation inst;
    inst.makeFolders(QStringLiteral("acc"),
                     {"firma19.p", "FIRMA20.P", QString::fromUtf8("čas18.g")});
    inst.makeFolders(QStringLiteral("data"), {"DRUGA18.G"});
    const QString verant = inst.path(QStringLiteral("acc;")) + inst.path(QStringLiteral("data"));
    const QByteArray accList =
        QString::fromUtf8("FIRMA20.P\nFIRMA19.P\nČAS18.G\nSKUPNO    \n").toUtf8();

    const struct
    {
        const char* title;
        QStringList arguments;
        bool withVerant;
        QByteArray out;
    } cases[] = {
        {"first root of VERANT", {"--list-data-sets"}, true, accList},
        {"given root",
         {"--list-data-sets", "--root", inst.path(QStringLiteral("data"))},
         true,
         "DRUGA18.G\nSKUPNO    \n"},
        {"given root without VERANT",
         {"--list-data-sets", "--root", inst.path(QStringLiteral("acc/"))},
         false,
         accList},
    };
    for (const auto& c : cases) {
        QMap<QString, QString> env;
        if (c.withVerant) {
            env[QStringLiteral("VERANT")] = verant;
        }
        const Outcome outcome = runTovo(c.arguments, env);
        EXPECT_EQ(outcome.exitCode, 0) << c.title << ": " << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, c.out) << c.title;
    }
}

TEST(ListDataSetsCommand, WithoutVerantPrintsTheMessageAndFails)
{
    for (const char* verant : std::initializer_list<const char*>{nullptr, ""}) {
        QMap<QString, QString> env;
        if (verant) {
            env[QStringLiteral("VERANT")] = QString::fromUtf8(verant);
        }
        const Outcome outcome = runTovo({QStringLiteral("--list-data-sets")}, env);
        EXPECT_EQ(outcome.exitCode, 9) << "a configuration error";
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_EQ(outcome.err, QString::fromUtf8("Environment spremenljivka VERANT ni definirana.\n"
                                                 "Izvajanje programa ni možno.\n")
                                   .toUtf8());
    }
}

TEST(ListDataSetsCommand, HelpNamesTheOption)
{
    // No VERANT is passed, so help must be answered before the roots are needed.
    const Outcome outcome = runTovo({QStringLiteral("--help")}, {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.out.contains("--list-data-sets"));
    EXPECT_TRUE(outcome.out.contains("--root"));
}

} // namespace

// The command line is answered on the console with the exit codes of a scheduled run: a
// command line that cannot be used is 2, as for the options of --run.
TEST(CommandLine, HelpVersionAndAnUnknownOptionAreAnsweredOnTheConsole)
{
    const Outcome version = runTovo({QStringLiteral("--version")}, {});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("tovo " TOVO_FILE_VERSION "\n"));

    const Outcome unknown = runTovo({QStringLiteral("--run"), QStringLiteral("--bogus")}, {});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains("bogus")) << unknown.err.toStdString();

    // -V is the version as well; -v is more output, which a line without --run cannot use.
    EXPECT_EQ(runTovo({QStringLiteral("-V")}, {}).out, version.out);
}

// Every line the program cannot use is refused with 2 and its reason in Slovenian before any
// window system is touched: with no display at all, and with Qt left to choose its platform.
TEST(CommandLine, EveryUnusableLineIsTwoWithASlovenianReasonWithOrWithoutADisplay)
{
    programtest::Installation inst;
    inst.makeFolders(QStringLiteral("acc"), {"FIRMA20.P"});
    const struct
    {
        QStringList arguments;
        const char* err; // the whole of standard error
    } cases[] = {
        {{"--bogus"}, "Neznana možnost 'bogus'.\n"},
        {{"--root", "/x", "--bogus"}, "Neznana možnost 'bogus'.\n"},
        {{"--run", "--data-set"}, "Za '--data-set' manjka vrednost.\n"},
        {{"--retries", "0"}, "--retries: \"0\" ni celo število od 1 do 100.\n"},
        {{"--run", "-q", "-v"}, "-q in -v ne veljata skupaj.\n"},
        {{"-v"}, "-q in -v veljata samo z --run (različica: -V ali --version).\n"},
        {{"--history", "--quiet"},
         "-q in -v veljata samo z --run (različica: -V ali --version).\n"},
        {{"--list-data-sets", "--root", inst.path(QStringLiteral("none"))}, "/none ni.\n"},
        {{"--schedule"}, "Za '--schedule' manjka vrednost.\n"},
        {{"--schedule", "add"}, "--schedule: \"add\" ni set, list ali remove.\n"},
        {{"--schedule", "set", "--data-set", "FIRMA20.P"},
         "--schedule set potrebuje --data-set PODATKI in --time HH:MM.\n"},
        {{"--schedule", "set", "--data-set", "FIRMA20.P", "--time", "24:00"},
         "--time: \"24:00\" ni čas v obliki HH:MM (od 00:00 do 23:59).\n"},
        {{"--schedule", "remove"}, "--schedule remove potrebuje --data-set PODATKI.\n"},
        {{"--schedule", "list", "--working-days"},
         "--time in --working-days veljata samo z --schedule set.\n"},
        {{"--time", "02:30"}, "--time in --working-days veljata samo z --schedule set.\n"},
    };
    for (const char* platform : {"xcb", ""}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + " / QT_QPA_PLATFORM=" + platform);
            const Outcome o = runTovo(
                c.arguments, {{QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform)}});
            EXPECT_EQ(o.exitCode, 2) << o.err.toStdString();
            EXPECT_TRUE(o.out.isEmpty()) << o.out.toStdString();
            EXPECT_TRUE(QString::fromUtf8(o.err).endsWith(QString::fromUtf8(c.err)))
                << o.err.toStdString();
        }
    }
}
