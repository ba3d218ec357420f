// The update step of start-up and the upgrade window against a real web server on
// 127.0.0.1: the question, "upgrade.txt", the upgrade with its progress window and restart,
// its questions and messages, and a start-up that goes on silently whatever the check meets.

#include "installation_fixture.h"
#include "read_only_folder.h"
#include "recorded_boxes.h"
#include "support_servers.h"
#include "support_update.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/UpdateCheck.h"
#include "tovo/gui/UpgradeDialog.h"
#include "tovo/update/UpdateService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using programtest::RecordedBoxes;
using tovo::UpgradeDialog;
using updatetest::readAll;
using updatetest::UpdateKeys;

const QString kQuestion = QString::fromUtf8("Nadgradnja programa|Obstaja novejša verzija programa. "
                                            "\r\nAli naj nadgradim program?");

// A program folder with the installed version, a served release and the real check.
struct Upgradable
{
    // The server must run before install.ini is written, because that file names its address.
    // ASSERT macros cannot be used in a constructor, so a failure here is only noted and the test
    // goes on.
    explicit Upgradable(const QStringList& serverOptions = {})
    {
        program.installOldVersion();
        EXPECT_TRUE(release.publish(QStringLiteral("3.0.24")));
        EXPECT_TRUE(release.serve(serverOptions));
        program.writeInstallIni(release.infoUrl(), UpdateKeys::get().maker.publicBase64Raw);
        updatetest::writeAll(program.file("upgrade.txt"), "x");
        check.setProgramFile(QStringLiteral("tovo"));
        check.setMessageBoxes(boxes);
        // Counts the requests to end the program instead of ending the test's own process.
        check.setQuit([this] { ++quits; });
    }

    // Lets the window's events run until the upgrade has ended.
    UpgradeDialog::State waitForEnd(int milliseconds = 30000)
    {
        // On a timeout the last state is returned, so the caller's comparison fails and shows
        // where the upgrade got stuck. Call this only once an upgrade has begun, since
        // upgradeDialog() is null before that.
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const auto state = check.upgradeDialog()->state();
            if (state == UpgradeDialog::State::Restarted ||
                state == UpgradeDialog::State::Abandoned)
                return state;
        }
        return check.upgradeDialog()->state();
    }

    updatetest::ProgramFolder program;
    updatetest::Release release;
    RecordedBoxes boxes;
    // check stands after program, whose path it is built from, and after boxes and release, so it
    // is destroyed while they still exist.
    tovo::UpdateCheck check{program.path()};
    int quits = 0;
};

// Follows an accepted update to its end: runStartupStep() returns while the download still runs,
// so the window is checked once right after the call and again after waitForEnd() has run its
// events.
TEST(UpdateStartupStep, YesRemovesTheMarkerAndTheWindowUpgradesAndRestarts)
{
    Upgradable u;
    u.boxes.answerYes = true;
    u.check.runStartupStep(u.boxes);
    // Start-up goes on at once: the question was asked, the marker is gone, the download runs.
    EXPECT_EQ(u.boxes.questions, QStringList{kQuestion});
    EXPECT_FALSE(QFile::exists(u.program.file("upgrade.txt")));
    ASSERT_NE(u.check.upgradeDialog(), nullptr);
    EXPECT_TRUE(u.check.upgradeDialog()->isVisible());
    EXPECT_EQ(u.check.upgradeDialog()->windowTitle(), QStringLiteral("Nadgradnja programa"));

    ASSERT_EQ(u.waitForEnd(), UpgradeDialog::State::Restarted)
        << u.boxes.messages.join('|').toStdString();
    EXPECT_EQ(u.quits, 1);
    EXPECT_TRUE(u.boxes.messages.isEmpty());
    EXPECT_EQ(u.check.upgradeDialog()->progressValue(), 100);
    for (const QString& name : u.release.names())
        EXPECT_EQ(readAll(u.program.file(name)), readAll(u.release.source(name)))
            << name.toStdString();

    // The new program was started after the upgrade and removed what the old one kept.
    // Its note is waited for by its content: a file that exists may not be written yet.
    ASSERT_TRUE(updatetest::waitUntil([&] {
        return readAll(u.program.file("started.txt")) == "/afterupgrade\n";
    })) << readAll(u.program.file("started.txt")).toStdString();
    EXPECT_FALSE(QFile::exists(u.program.file("tovo-nadgradnja")));
}

TEST(UpdateStartupStep, AnInterruptedReplacementIsCompletedOrUndoneFirstWithAMessage)
{
    // Without damage the new helper is still whole, so the replacement is finished. With damage
    // the copy is one character short ("new helpe"), so it must not be installed and the old
    // helper comes back.
    for (const bool damage : {false, true}) {
        Upgradable u;
        // Killed after the old helper was kept, before the new one took its place.
        ASSERT_TRUE(updatetest::interruptReplacement(u.program, {{"VrnMail", "new helper"}}, 1));
        if (damage)
            updatetest::writeAll(u.program.file("tovo-nadgradnja/new/VrnMail"), "new helpe");
        // With No the check that follows starts no upgrade, so the files and messages below come
        // from the recovery alone.
        u.boxes.answerYes = false;
        u.check.runStartupStep(u.boxes);
        const QString expected =
            damage ? QStringLiteral("Nadgradnja programa je bila prekinjena in je preklicana: "
                                    "nameščena je ostala prejšnja različica programa.")
                   : QStringLiteral("Nadgradnja programa je bila prekinjena, zdaj pa je "
                                    "dokončana: nameščena je nova različica programa.");
        EXPECT_EQ(u.boxes.messages, QStringList{expected});
        EXPECT_EQ(readAll(u.program.file("VrnMail")), damage ? "old helper" : "new helper");
        EXPECT_FALSE(QFile::exists(u.program.file("tovo-nadgradnja")));
        // The update check follows as always.
        EXPECT_EQ(u.boxes.questions, QStringList{kQuestion});
    }
}

TEST(UpdateStartupStep, NoLeavesTheMarkerAndStartsNothing)
{
    Upgradable u;
    const auto before = u.program.snapshot();
    u.boxes.answerYes = false;
    u.check.runStartupStep(u.boxes);
    EXPECT_EQ(u.boxes.questions, QStringList{kQuestion});
    EXPECT_EQ(u.check.upgradeDialog(), nullptr);
    // Asking costs one request, for the information file; no program file may be fetched before
    // the clerk agrees.
    EXPECT_EQ(u.release.requestedPaths(), QStringList{"/prenos/qvt/tovo.inf"});
    EXPECT_EQ(u.program.snapshot(), before); // upgrade.txt included
    EXPECT_EQ(u.quits, 0);
}

// Upgradable with a program folder that cannot be written: the data folder and a recording
// stand-in for msiexec. The folder refuses new files from the first check on.
struct ReadOnlyUpgradable : Upgradable
{
    // The folder is not made read-only here, so a test can first prepare the release and take its
    // snapshot, or leave the folder writable for comparison.
    ReadOnlyUpgradable()
    {
        check.setPackageFolder(data.path() + QLatin1Char('/'));
        check.setInstaller(installer.program());
    }
    void makeReadOnly()
    {
        readOnly.emplace(program.path().toStdString());
        EXPECT_TRUE(readOnly->refusesNewFiles());
    }
    QString downloadFolder() const { return data.path() + QStringLiteral("/tovo-nadgradnja/"); }
    QStringList downloaded() const
    {
        // Hidden files are listed too, so a remnant under a hidden name would also be found.
        return QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir data;
    QTemporaryDir tools;
    updatetest::RecordingInstaller installer{tools.path()};
    std::optional<ReadOnlyFolder> readOnly; // released first, before the folders go
};

// With a folder that it cannot write, the program replaces nothing itself: it downloads the
// package into the data folder, starts the installer with it and asks to end.
TEST(UpdateStartupStep, AProgramFolderThatCannotBeWrittenHandsTheCheckedPackageToTheInstaller)
{
    ReadOnlyUpgradable u;
    ASSERT_TRUE(u.release.publishWithMsi(QStringLiteral("3.0.24")));
    const auto before = u.program.snapshot();
    u.makeReadOnly();
    u.boxes.answerYes = true;
    u.check.runStartupStep(u.boxes);
    EXPECT_TRUE(u.check.installedReadOnly());
    EXPECT_EQ(u.boxes.questions, QStringList{kQuestion});
    ASSERT_NE(u.check.upgradeDialog(), nullptr);
    // Restarted also stands for a package that was handed to the installer, so waitForEnd() serves
    // both kinds of upgrade.
    ASSERT_EQ(u.waitForEnd(), UpgradeDialog::State::Restarted)
        << u.boxes.messages.join('|').toStdString();
    EXPECT_TRUE(u.boxes.messages.isEmpty());
    // The installer got the checked package, and then the program was asked to end.
    const QString package = u.downloadFolder() + QStringLiteral("tovo-3.0.24.msi");
    // The installer is a program of its own and may write its record after the window has reached
    // its end, so the arguments are waited for.
    EXPECT_EQ(u.installer.waitForArguments(),
              (QStringList{QStringLiteral("/i"), QDir::toNativeSeparators(package)}));
    EXPECT_EQ(u.quits, 1);
    EXPECT_EQ(readAll(package), readAll(u.release.source(QStringLiteral("tovo-3.0.24.msi"))));
    // A read-only installation asks for tovo-msi.inf instead of tovo.inf. The exact list also
    // shows that no single program file was fetched.
    EXPECT_EQ(u.release.requestedPaths(),
              (QStringList{"/prenos/qvt/tovo-msi.inf", "/prenos/qvt/tovo-3.0.24.msi"}));
    EXPECT_EQ(u.program.snapshot(), before);
}

TEST(UpdateStartupStep, WithoutAPackageOnlyTheInstallationThatCanWriteItsFolderIsUpdated)
{
    // The same published folder (files only, no tovo-msi.inf) for both installations.
    for (const bool readOnly : {true, false}) {
        // Upgradable publishes only the single files. The writable installation finds tovo.inf and
        // upgrades; the read-only one asks for tovo-msi.inf, finds none and must stay quiet even
        // though a newer version is there.
        ReadOnlyUpgradable u;
        const auto before = u.program.snapshot();
        if (readOnly)
            u.makeReadOnly();
        u.boxes.answerYes = true;
        u.check.runStartupStep(u.boxes);
        EXPECT_EQ(u.check.installedReadOnly(), readOnly);
        if (readOnly) {
            // Silently: no question, no window, nothing downloaded.
            EXPECT_TRUE(u.boxes.questions.isEmpty());
            EXPECT_TRUE(u.boxes.messages.isEmpty());
            EXPECT_EQ(u.check.upgradeDialog(), nullptr);
            EXPECT_EQ(u.release.requestedPaths(), QStringList{"/prenos/qvt/tovo-msi.inf"});
            EXPECT_EQ(u.program.snapshot(), before);
            EXPECT_EQ(u.quits, 0);
            continue;
        }
        EXPECT_EQ(u.boxes.questions, QStringList{kQuestion});
        ASSERT_NE(u.check.upgradeDialog(), nullptr);
        ASSERT_EQ(u.waitForEnd(), UpgradeDialog::State::Restarted)
            << u.boxes.messages.join('|').toStdString();
        for (const QString& name : u.release.names())
            EXPECT_EQ(readAll(u.program.file(name)), readAll(u.release.source(name)))
                << name.toStdString();
        EXPECT_FALSE(QFile::exists(u.installer.recordFile()));
        EXPECT_EQ(u.release.requestedPaths().value(0), QStringLiteral("/prenos/qvt/tovo.inf"));
        EXPECT_FALSE(u.release.requestedPaths().contains("/prenos/qvt/tovo-msi.inf"));
    }
}

// The program that the Windows check runs under Wine, here with the recording installer:
// what it prints and its exit code for each outcome.
TEST(MsiUpgradeDrive, HandsThePackageOverOrSaysWhyNot)
{
    const struct
    {
        const char* title;
        bool withPackage;
        bool readOnly;
        QStringList more; // further arguments
        // 0 for a package handed over, 2 for an unknown option, 3 when no update is offered and 4
        // when the folder can be written.
        int exitCode;
        // The empty text in the last row is contained in any output, so that row rests on its exit
        // code.
        const char* outPart;
        // An empty list means that the installer must not have been started at all.
        QStringList installerArguments; // recorded, with "PACKAGE" for the package's path
    } cases[] = {
        {"package handed over",
         true,
         true,
         {"--installer-option", "/qn"},
         0,
         "outcome: package handed to the installer",
         {"/qn", "/i", "PACKAGE"}},
        {"no package published", false, true, {}, 3, "outcome: no update offered", {}},
        {"same version", true, true, {"--own-version", "3.0.24"}, 3, "no update offered", {}},
        {"folder can be written", true, false, {}, 4, "can be written", {}},
        {"writable folder taken as read-only",
         true,
         false,
         {"--read-only", "yes"},
         0,
         "outcome: package handed to the installer",
         {"/i", "PACKAGE"}},
        {"unknown option", true, true, {"--yes", "1"}, 2, "", {}},
    };
    for (const auto& c : cases) {
        ReadOnlyUpgradable u;
        if (c.withPackage) {
            ASSERT_TRUE(u.release.publishWithMsi(QStringLiteral("3.0.24"))) << c.title;
        }
        if (c.readOnly)
            u.makeReadOnly();
        // The drive runs as a separate process, so the test sees only its exit code, its output
        // and the installer's record. The row's own arguments come last.
        const programtest::Outcome o = programtest::runProgram(
            QStringLiteral(TOVO_BINARY_DIR "/tests/gui/gui_msi_upgrade"),
            QStringList{u.program.path(), u.data.path(), "--installer", u.installer.program()} +
                c.more);
        EXPECT_EQ(o.exitCode, c.exitCode)
            << c.title << ": " << o.out.toStdString() << o.err.toStdString();
        EXPECT_TRUE(o.out.contains(c.outPart)) << c.title << ": " << o.out.toStdString();
        if (c.installerArguments.isEmpty()) {
            EXPECT_FALSE(QFile::exists(u.installer.recordFile())) << c.title;
            continue;
        }
        EXPECT_TRUE(o.out.contains("question: Nadgradnja programa: Obstaja novejša verzija"))
            << o.out.toStdString();
        QStringList expected = c.installerArguments;
        // The package's path is known only now, because the data folder is made anew for each row,
        // so it is put into the expected arguments here.
        expected.replaceInStrings(
            QStringLiteral("PACKAGE"),
            QDir::toNativeSeparators(u.downloadFolder() + QStringLiteral("tovo-3.0.24.msi")));
        EXPECT_EQ(u.installer.waitForArguments(), expected) << c.title;
    }
}

TEST(UpgradeDialogFaults, APackageThatDoesNotCheckOutIsReportedRemovedAndNotInstalled)
{
    const struct
    {
        const char* title;
        // Runs between the two calls of checkForUpdate(): the first has already found the update,
        // then the package on the server is changed, and the second call downloads something that
        // the signed description no longer fits.
        std::function<void(ReadOnlyUpgradable&)> afterCheck;
        const char* messagePart;
    } cases[] = {
        {"corrupted package",
         [](ReadOnlyUpgradable& u) {
             const QString served = u.release.served(QStringLiteral("tovo-3.0.24.msi"));
             QByteArray bytes = readAll(served);
             // One bit is flipped and the length stays the same, so only a check of the content
             // can find it. For example, a byte 0x01 becomes 0x41.
             bytes[70000] = static_cast<char>(bytes[70000] ^ 0x40);
             updatetest::writeAll(served, bytes);
         },
         "Datoteka tovo-3.0.24.msi se ne ujema s podpisanim opisom nadgradnje."},
        {"package of the wrong size",
         [](ReadOnlyUpgradable& u) {
             const QString served = u.release.served(QStringLiteral("tovo-3.0.24.msi"));
             // The bytes that remain are right; only the length is wrong, with the end of the
             // package cut off.
             updatetest::writeAll(served, readAll(served).left(150000));
         },
         "Datoteka tovo-3.0.24.msi se ne ujema s podpisanim opisom nadgradnje."},
    };
    for (const auto& c : cases) {
        ReadOnlyUpgradable u;
        ASSERT_TRUE(u.release.publishWithMsi(QStringLiteral("3.0.24"))) << c.title;
        u.makeReadOnly();
        ASSERT_TRUE(u.check.checkForUpdate(true)) << c.title;
        c.afterCheck(u);
        ASSERT_TRUE(u.check.checkForUpdate(false)) << c.title;
        EXPECT_EQ(u.waitForEnd(), UpgradeDialog::State::Abandoned) << c.title;
        ASSERT_EQ(u.boxes.messages.size(), 1) << c.title;
        EXPECT_TRUE(u.boxes.messages.first().contains(QString::fromUtf8(c.messagePart)))
            << c.title << ": " << u.boxes.messages.first().toStdString();
        EXPECT_TRUE(u.downloaded().isEmpty()) << c.title;
        // Refused before the installer would have been started: it has no record.
        EXPECT_FALSE(QFile::exists(u.installer.recordFile())) << c.title;
        EXPECT_EQ(u.quits, 0) << c.title;
    }
}

TEST(UpgradeDialogFaults, AskOrReportAndLeaveTheProgramAsItWas)
{
    const struct
    {
        const char* title;
        // Empty in the row whose fault comes from the server's options; an empty std::function
        // must not be called, hence the test before the call.
        std::function<void(Upgradable&)> afterCheck;
        QStringList serverOptions;
        // The test calls checkForUpdate() directly and not runStartupStep(), so the upgrade
        // question itself is not recorded and only a question from the window can appear.
        QString question; // asked besides the upgrade question, or empty
        // nullptr where no message is expected: after answering No to the window's question the
        // clerk is told nothing more.
        const char* messagePart;
    } cases[] = {
        {"file missing, answer No",
         [](Upgradable& u) {
             QFile::remove(u.release.served("VrnMail"));
             u.boxes.answerYes = false;
         },
         {},
         QString::fromUtf8("Nadgradnja programa|Datoteke VrnMail ni na strežniku.\r\n"
                           "Ali naj nadaljujem nadgradnjo brez nje?"),
         nullptr},
        {"tampered file",
         [](Upgradable& u) {
             updatetest::writeAll(u.release.served("VrnMail"), QByteArray(300000, 'x'));
         },
         {},
         QString(),
         "Datoteka VrnMail se ne ujema s podpisanim opisom nadgradnje."},
        {"connection lost", {}, {"--cut", "/prenos/qvt/VrnMail"}, QString(), "prekinjena"},
    };
    for (const auto& c : cases) {
        Upgradable u(c.serverOptions);
        ASSERT_TRUE(u.check.checkForUpdate(true)) << c.title;
        const auto before = u.program.snapshot();
        // Set before afterCheck, so that the row with the missing file can change the answer to
        // No.
        u.boxes.answerYes = true;
        if (c.afterCheck)
            c.afterCheck(u);
        ASSERT_TRUE(u.check.checkForUpdate(false)) << c.title;
        EXPECT_EQ(u.waitForEnd(), UpgradeDialog::State::Abandoned) << c.title;
        EXPECT_EQ(u.boxes.questions, c.question.isEmpty() ? QStringList() : QStringList{c.question})
            << c.title;
        if (c.messagePart) {
            ASSERT_EQ(u.boxes.messages.size(), 1) << c.title;
            EXPECT_TRUE(u.boxes.messages.first().contains(QString::fromUtf8(c.messagePart)))
                << c.title << ": " << u.boxes.messages.first().toStdString();
        } else {
            EXPECT_TRUE(u.boxes.messages.isEmpty()) << c.title;
        }
        EXPECT_FALSE(u.check.upgradeDialog()->isVisible()) << c.title;
        // The snapshot was taken before the download began, so a program file that had already
        // been replaced would show as a difference.
        EXPECT_EQ(u.program.snapshot(), before) << c.title;
        EXPECT_EQ(u.quits, 0) << c.title;
    }
}

TEST(UpgradeDialogFaults, TheInstallationWaitsWhileTheProgramIsBusy)
{
    Upgradable u;
    bool busy = true;
    // The check holds a reference to busy, so the assignment further down is what lets the
    // installation begin.
    u.check.setBusy([&busy] { return busy; });
    const auto before = u.program.snapshot();
    // The download may run while the program is busy; only the replacement of its files has to
    // wait.
    ASSERT_TRUE(u.check.checkForUpdate(false));
    ASSERT_TRUE(updatetest::waitUntil([&] {
        return u.check.upgradeDialog()->state() == UpgradeDialog::State::WaitingToInstall;
    }));
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(u.check.upgradeDialog()->state(), UpgradeDialog::State::WaitingToInstall);
    EXPECT_EQ(readAll(u.program.file("tovo")), before.value("tovo"));
    busy = false;
    EXPECT_EQ(u.waitForEnd(), UpgradeDialog::State::Restarted);
    EXPECT_EQ(readAll(u.program.file("tovo")), readAll(u.release.source("tovo")));
}

TEST(UpdateStartup, GoesOnSilentlyWhateverTheCheckMeets)
{
    std::unique_ptr<servertest::TestServer> hole =
        servertest::TestServer::start(QStringLiteral("unreachable_server.py"), {});
    ASSERT_TRUE(hole);
    const QString holeUrl =
        QStringLiteral("http://127.0.0.1:%1/prenos/qvt/tovo.inf").arg(hole->port());
    const struct
    {
        const char* title;
        // Called when the release is already served and before install.ini is written, so it can
        // spoil the release or give another address.
        std::function<QString(updatetest::Release&)> arrange; // gives the info file's address
    } cases[] = {
        {"no network", [&](updatetest::Release&) { return holeUrl; }},
        {"no server",
         [](updatetest::Release& r) {
             // The address is taken while the server still runs; after stop() nothing answers
             // there.
             const QString url = r.infoUrl();
             r.server->stop();
             return url;
         }},
        {"no information file",
         [](updatetest::Release& r) {
             QFile::remove(r.served("tovo.inf"));
             return r.infoUrl();
         }},
        {"signed by another key",
         [](updatetest::Release& r) {
             // The release is whole and newer, but install.ini holds the maker's key, so its
             // signature does not fit.
             r.publish(QStringLiteral("3.0.24"), UpdateKeys::get().other.privatePem);
             return r.infoUrl();
         }},
        {"garbage",
         [](updatetest::Release& r) {
             // The text claims version 9.9, which is above the installed one, so a check that took
             // it at its word would ask the question.
             updatetest::writeAll(r.served("tovo.inf"), "TOVO-UPDATE 1\nversion 9.9\n");
             return r.infoUrl();
         }},
        {"same version",
         [](updatetest::Release& r) {
             // The same version as the installed one (the window's label says V3.0.23), so there
             // is nothing to offer.
             r.publish(QStringLiteral("3.0.23"));
             return r.infoUrl();
         }},
    };
    for (const auto& c : cases) {
        programtest::Installation inst;
        inst.makeFolders(QStringLiteral("acc"), {"FIRMA19.P"});
        inst.setEnvironment("VERANT", inst.path(QStringLiteral("acc")));
        inst.writeFile(QStringLiteral("prog/upgrade.txt"), "x");
        updatetest::Release release;
        ASSERT_TRUE(release.publish(QStringLiteral("3.0.24")));
        ASSERT_TRUE(release.serve());
        const QString url = c.arrange(release);
        inst.writeFile(QStringLiteral("prog/install.ini"),
                       "[Install]\r\nUpdateInfoUrl=" + url.toUtf8() + "\r\nUpdatePublicKey=" +
                           UpdateKeys::get().maker.publicBase64Der.toUtf8() + "\r\n");

        RecordedBoxes boxes;
        // With Yes, a question asked wrongly would also start the upgrade and remove the marker,
        // which the checks below would show.
        boxes.answerYes = true;
        tovo::MainWindow form(inst.inputs(), &boxes);
        // Events keep flowing while the check waits.
        bool timerFired = false;
        // The timer can fire only if start() runs the event loop while it waits, because the test
        // does not run it itself before timerFired is read.
        QTimer::singleShot(200, [&timerFired] { timerFired = true; });
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(form.start()) << c.title;
        const qint64 elapsed = clock.elapsed();
        EXPECT_TRUE(boxes.questions.isEmpty()) << c.title;
        EXPECT_TRUE(boxes.messages.isEmpty()) << c.title;
        EXPECT_TRUE(boxes.errors.isEmpty()) << c.title;
        EXPECT_EQ(form.session().dataSet, QStringLiteral("FIRMA19.P")) << c.title;
        EXPECT_TRUE(inst.exists(QStringLiteral("prog/upgrade.txt"))) << c.title;
        // The limit is the check's own connection time plus two seconds for the rest of start-up,
        // turned into milliseconds: with 5 seconds it would be 7000.
        EXPECT_LT(elapsed, (tovo::UpdateService::kCheckLimits.connectSeconds + 2) * 1000)
            << c.title;
        // Only this row can be relied on to wait longer than the 200 ms; in the others the check
        // may be over before the timer is due.
        if (QString::fromUtf8(c.title) == QLatin1String("no network")) {
            EXPECT_TRUE(timerFired);
        }
    }
}

} // namespace
