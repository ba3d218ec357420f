// `tovo --update [--yes]`: the built program, copied into a temporary program folder, asks a
// real web server on 127.0.0.1 and, with --yes, upgrades itself to the stand-in program.

#include "installation_fixture.h"
#include "read_only_folder.h"
#include "support_servers.h"
#include "support_update.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

using updatetest::readAll;
using updatetest::UpdateKeys;

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& arguments)
{
    const programtest::Outcome o = programtest::runProgram(program, arguments);
    return {o.exitCode, QString::fromUtf8(o.out), QString::fromUtf8(o.err)};
}

// The built program as "tovo" in a program folder of its own.
struct Installed
{
    Installed()
    {
        program.installOldVersion();
        QFile::remove(program.file("tovo"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOVO_BINARY_DIR "/tovo/tovo"), tovo()));
        EXPECT_TRUE(release.publish(QStringLiteral("3.0.24")));
        EXPECT_TRUE(release.serve());
        program.writeInstallIni(release.infoUrl(), UpdateKeys::get().maker.publicPem);
    }
    QString tovo() const { return program.file("tovo"); }

    updatetest::ProgramFolder program;
    updatetest::Release release;
};

TEST(UpdateCommand, ReportsWithItsExitCodeAndChangesNothingWithoutYes)
{
    const struct
    {
        const char* title;
        std::function<void(Installed&)> arrange;
        QStringList arguments;
        int exitCode;
        const char* outPart;
        const char* errPart;
    } cases[] = {
        {"newer version", {}, {"--update"}, 4, "Obstaja novejša različica programa: 3.0.24.", ""},
        {"same version",
         [](Installed& i) { i.release.publish("3.0.23"); },
         {"--update"},
         0,
         "Ni novejše različice programa (nameščena je 3.0.23).",
         ""},
        {"no server",
         [](Installed& i) { i.release.server->stop(); },
         {"--update"},
         3,
         "",
         "Preverjanje nadgradnje ni uspelo"},
        {"bad signature",
         [](Installed& i) { i.release.publish("3.0.24", UpdateKeys::get().other.privatePem); },
         {"--update", "--yes"},
         3,
         "",
         "Preverjanje nadgradnje ni uspelo: Opis nadgradnje ni veljaven: podpisana je s "
         "ključem, ki ga namestitev ne pozna."},
        {"expired information",
         [](Installed& i) {
             const auto& maker = UpdateKeys::get().maker;
             const QDateTime now = QDateTime::currentDateTimeUtc();
             updatetest::writeAll(
                 i.release.served("tovo.inf"),
                 updatetest::signedInfo(
                     maker.privatePem,
                     updatetest::infoHead(maker, now.addDays(-40), now.addDays(-10)) +
                         "version 3.0.24\nfile 1 " + QByteArray(64, 'a') + " readme.txt\n"));
         },
         {"--update", "--yes"},
         3,
         "",
         "Preverjanje nadgradnje ni uspelo: Opis nadgradnje ni veljaven: opis nadgradnje je "
         "potekel."},
        {"the package's information as tovo.inf, --yes",
         [](Installed& i) {
             i.release.publishWithMsi("3.0.24");
             QFile::remove(i.release.served("tovo.inf"));
             QFile::copy(i.release.served("tovo-msi.inf"), i.release.served("tovo.inf"));
         },
         {"--update", "--yes"},
         3,
         "",
         "Preverjanje nadgradnje ni uspelo: Opis nadgradnje ni veljaven: namesto programskih "
         "datotek navaja paket MSI."},
        {"file missing, --yes",
         [](Installed& i) { QFile::remove(i.release.served("VrnMail")); },
         {"--update", "--yes"},
         1,
         "Obstaja novejša različica",
         "Datoteke VrnMail ni na strežniku."},
        {"stray argument",
         {},
         {"--update", "extra"},
         2,
         "",
         "--update ne sprejme drugih argumentov."},
    };
    for (const auto& c : cases) {
        Installed i;
        if (c.arrange)
            c.arrange(i);
        const auto before = i.program.snapshot();
        const Outcome o = run(i.tovo(), c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.title << "\n"
                                          << o.out.toStdString() << o.err.toStdString();
        EXPECT_TRUE(o.out.contains(QString::fromUtf8(c.outPart)))
            << c.title << ": " << o.out.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.errPart)))
            << c.title << ": " << o.err.toStdString();
        EXPECT_EQ(i.program.snapshot(), before) << c.title;
    }
}

TEST(UpdateCommand, InAFolderThatCannotBeWrittenNamesThePackageForAnAdministrator)
{
    const QString adminLine = QString::fromUtf8(
        "Program je nameščen v mapo, v katero ni mogoče pisati: nadgradnjo na različico 3.0.24 "
        "(tovo-3.0.24.msi) mora namestiti skrbnik.");
    const QString msiInfo = QStringLiteral("/prenos/qvt/tovo-msi.inf");
    const struct
    {
        const char* title;
        bool readOnly;
        std::function<void(Installed&)> arrange; // after the publication with the package
        QStringList arguments;
        int exitCode;
        QString outPart;
        const char* errPart;
        QStringList requested; // what the program asked the server for
    } cases[] = {
        {"newer package", true, {}, {"--update"}, 6, adminLine, "", {msiInfo}},
        {"newer package, --yes downloads nothing",
         true,
         {},
         {"--update", "--yes"},
         6,
         adminLine,
         "",
         {msiInfo}},
        {"package of the same version",
         true,
         [](Installed& i) { i.release.publishWithMsi("3.0.23"); },
         {"--update"},
         0,
         QString::fromUtf8("Ni novejše različice programa (nameščena je 3.0.23)."),
         "",
         {msiInfo}},
        {"no package published",
         true,
         [](Installed& i) { QFile::remove(i.release.served("tovo-msi.inf")); },
         {"--update", "--yes"},
         3,
         QString(),
         "Preverjanje nadgradnje ni uspelo: Strežnik za nadgradnjo ne ponuja paketa MSI, s "
         "katerim bi skrbnik nadgradil program, nameščen v mapo, v katero ni mogoče pisati.",
         {msiInfo}},
        {"writable folder, the same publication",
         false,
         {},
         {"--update"},
         4,
         QString::fromUtf8("Obstaja novejša različica programa: 3.0.24."),
         "",
         {QStringLiteral("/prenos/qvt/tovo.inf")}},
    };
    for (const auto& c : cases) {
        Installed i;
        ASSERT_TRUE(i.release.publishWithMsi(QStringLiteral("3.0.24"))) << c.title;
        if (c.arrange)
            c.arrange(i);
        const auto before = i.program.snapshot();
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly.emplace(i.program.path().toStdString());
            ASSERT_TRUE(readOnly->refusesNewFiles()) << c.title;
        }
        const Outcome o = run(i.tovo(), c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.title << "\n"
                                          << o.out.toStdString() << o.err.toStdString();
        EXPECT_TRUE(o.out.contains(c.outPart)) << c.title << ": " << o.out.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.errPart)))
            << c.title << ": " << o.err.toStdString();
        EXPECT_EQ(i.release.requestedPaths(), c.requested) << c.title;
        readOnly.reset();
        EXPECT_EQ(i.program.snapshot(), before) << c.title;
    }
}

TEST(UpdateCommand, YesUpgradesTheProgramAndStartsTheNewOne)
{
    Installed i;
    {
        QFile marker(i.program.file("upgrade.txt"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("3.0.23\n");
    }
    const Outcome o = run(i.tovo(), {"--update", "--yes"});
    ASSERT_EQ(o.exitCode, 5) << o.out.toStdString() << o.err.toStdString();
    EXPECT_FALSE(QFile::exists(i.program.file("upgrade.txt"))) << "as the window's Yes does";
    EXPECT_TRUE(o.out.contains(QStringLiteral("Program je nadgrajen na različico 3.0.24.")));
    for (const QString& name : i.release.names())
        EXPECT_EQ(readAll(i.program.file(name)), readAll(i.release.source(name)))
            << name.toStdString();
    // Its note is waited for by its content: a file that exists may not be written yet.
    EXPECT_TRUE(updatetest::waitUntil(
        [&] { return readAll(i.program.file("started.txt")) == "/afterupgrade --version\n"; }));
    EXPECT_EQ(readAll(i.program.file("started.txt")), "/afterupgrade --version\n");
    EXPECT_FALSE(QFile::exists(i.program.file("tovo-nadgradnja")));
}

TEST(UpdateCommand, FirstCompletesOrUndoesAnInterruptedReplacementAndSaysSo)
{
    for (const bool damage : {false, true}) {
        Installed i;
        // Killed after the journal was written, before the new file was renamed into place.
        ASSERT_TRUE(updatetest::interruptReplacement(i.program, {{"readme.txt", "new\n"}}, 0));
        if (damage)
            updatetest::writeAll(i.program.file("tovo-nadgradnja/new/readme.txt"), "new!\n");
        const Outcome o = run(i.tovo(), {"--update"});
        EXPECT_EQ(o.exitCode, 4) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(damage ? QStringLiteral("je preklicana: nameščena je ostala "
                                                           "prejšnja različica programa.")
                                          : QStringLiteral("zdaj pa je dokončana: nameščena je "
                                                           "nova različica programa.")))
            << o.err.toStdString();
        EXPECT_EQ(readAll(i.program.file("readme.txt")), damage ? QByteArray() : "new\n");
        EXPECT_FALSE(QFile::exists(i.program.file("tovo-nadgradnja")));
    }
}

TEST(UpdateCommand, HelpNamesTheExitCodes)
{
    const Outcome o = run(QStringLiteral(TOVO_BINARY_DIR "/tovo/tovo"), {"--help"});
    EXPECT_EQ(o.exitCode, 0);
    for (const char* part :
         {"--update", "--yes", "0 novejše ni", "3 preverjanje ni bilo mogoče", "4 novejša obstaja",
          "5 nova je nameščena", "1 nadgradnja opuščena", "6 paket MSI mora namestiti skrbnik"})
        EXPECT_TRUE(o.out.simplified().contains(QString::fromUtf8(part))) << part;
}

} // namespace
