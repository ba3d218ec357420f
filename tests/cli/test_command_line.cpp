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

// Compares the output byte for byte, so order, upper case, line ends and the trailing blanks of
// SKUPNO all count. A root that does not exist is no error: it prints the SKUPNO line alone and
// still ends with 0.
TEST(ListDataSetsCommand, PrintsTheListOfARoot)
{
    programtest::Installation inst;
    // Two names are in lower case on disk, while the expected list shows them in upper case, Č
    // included, and in the order 20, 19, 18.
    inst.makeFolders(QStringLiteral("acc"),
                     {"firma19.p", "FIRMA20.P", QString::fromUtf8("čas18.g")});
    inst.makeFolders(QStringLiteral("data"), {"DRUGA18.G"});
    // The separator is part of the first argument, so the joined value names two roots, neither
    // closed by a slash. The first of them is the one listed when --root is not given.
    const QString verant = inst.path(QStringLiteral("acc;")) + inst.path(QStringLiteral("data"));
    const QByteArray accList =
        QString::fromUtf8("FIRMA20.P\nFIRMA19.P\nČAS18.G\nSKUPNO    \n").toUtf8();

    const struct
    {
        const char* title;
        QStringList arguments;
        // When false, VERANT stays undefined, which shows that --root is enough by itself.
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
        {"missing root",
         {"--list-data-sets", "--root", inst.path(QStringLiteral("none"))},
         true,
         "SKUPNO    \n"},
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
    // A null pointer leaves VERANT undefined and "" defines it as empty; both must be refused
    // alike. The element type is spelled out because the compiler cannot deduce one from nullptr
    // and a string literal together.
    for (const char* verant : std::initializer_list<const char*>{nullptr, ""}) {
        QMap<QString, QString> env;
        if (verant) {
            env[QStringLiteral("VERANT")] = QString::fromUtf8(verant);
        }
        const Outcome outcome = runTovo({QStringLiteral("--list-data-sets")}, env);
        EXPECT_NE(outcome.exitCode, 0);
        // A run that never finished would also pass the check for a code other than 0, so -1 is
        // ruled out separately.
        EXPECT_NE(outcome.exitCode, -1) << "did not run to its end";
        // The message goes to standard error alone, so a caller reading the list from standard
        // output gets nothing.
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
    // The version macro is a string literal joined to its neighbours at compile time, so the
    // expected line follows the version header.
    EXPECT_EQ(version.out, QByteArray("tovo " TOVO_FILE_VERSION "\n"));

    // The known --run comes first, so the refusal must be due to --bogus, which the message has to
    // name.
    const Outcome unknown = runTovo({QStringLiteral("--run"), QStringLiteral("--bogus")}, {});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains("bogus")) << unknown.err.toStdString();
}
