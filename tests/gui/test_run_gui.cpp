// "Začni" in the main window, offscreen: the progress list, the controls locked while the
// run processes events, and no second run inside the first.

#include "form_widgets.h"
#include "installation_fixture.h"
#include "recorded_boxes.h"
#include "tests/support/support_servers.h"

#include "platform/FileLock.h"
#include "tovo/app/RunLocks.h"
#include "tovo/app/Startup.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/gui/HistoryDialog.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/history/HistoryTexts.h"
#include "tovo/history/TransferHistory.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using programtest::control;
using programtest::Installation;
using programtest::RecordedBoxes;

namespace {

// Sets up a complete installation for one test and opens its main window on it: the sample tool
// fills the KARVEN folder, the settings and install.ini are written, and after that the window is
// built and started. What the window would show in boxes is recorded in boxes, so a test clicks
// "startButton" and then compares the messages, the errors, the progress list and the files left
// in inst. The click returns when the run is over, so whatever has to be seen during a run is
// looked at from a timer set before the click.
struct RunWindow
{
    // Members are destroyed in reverse order: the window goes first, while the boxes it points to
    // and the installation it works on still exist. Keep form last.
    Installation inst;
    RecordedBoxes boxes;
    std::unique_ptr<tovo::MainWindow> form;

    // settings is the body of TOVO.INI after its [Setup] line and installExtra is added at the end
    // of the [Install] section, so both must consist of whole lines ending in CRLF. The checks are
    // EXPECT ones because a constructor cannot use ASSERT; after a failed step the setup goes on
    // and the test reports more failures.
    explicit RunWindow(const QByteArray& settings, const QByteArray& installExtra = {})
    {
        const QString root = inst.path("KARVEN");
        QProcess gen;
        // The sample comes from the built tool in a process of its own, asked for one data set and
        // 60 records. It gets two minutes, and its own error output is shown if it ends with a
        // code other than 0.
        gen.start(TOVO_BINARY_DIR "/tools/karven-sample/karven-sample",
                  {root, "--data-sets", "1", "--records", "60"});
        EXPECT_TRUE(gen.waitForFinished(120000));
        EXPECT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
        inst.writeFile("KARVEN/FIRMA24.P/TOVO.INI", "[Setup]\r\n" + settings);
        // These are the numbers that install.ini gets below as ScrambleSeed, ScrambleMultiplier
        // and ScrambleAddend. They must stay equal, or the program could not read back what is
        // scrambled here; the tests that scramble an account or Servis repeat the same key.
        const tovo::ScrambleKey key{4660, 52845, 22719};
        inst.writeFile("prog/install.ini",
                       "[Install]\r\nScrambleSeed=4660\r\nScrambleMultiplier=52845\r\n"
                       "ScrambleAddend=22719\r\nArchivePassword=" +
                           tovo::scrambleBytes("Geslo-arhiv-2024!", key).toLatin1() + "\r\n" +
                           installExtra);
        // The root has to be known before the window is built and started, since start() looks for
        // the data sets there.
        inst.setEnvironment("VERANT", root);
        form = std::make_unique<tovo::MainWindow>(inst.inputs(), &boxes);
        EXPECT_TRUE(form->start());
        // A child widget counts as visible only while its window is shown, so the isVisible()
        // checks in the tests depend on this.
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // The controls that a run must lock together. The tests compare their number with 6, so a
    // control added here changes that number too. "historyButton" is not among them.
    QList<QWidget*> lockedControls() const
    {
        return {control<QPushButton>(*form, "startButton"),
                control<QPushButton>(*form, "settingsButton"),
                control<QPushButton>(*form, "quitButton"),
                control<QPushButton>(*form, "helpButton"),
                control<QListWidget>(*form, "dataSetList"),
                control<QComboBox>(*form, "rootCombo")};
    }

    // A count shows both ends at once: 6 is a free window, 0 a locked one, and anything between is
    // a lock that missed some controls.
    int enabledControls() const
    {
        int n = 0;
        for (QWidget* w : lockedControls()) {
            // isEnabled() is also false when a parent is disabled, so locking a whole panel would
            // count as well.
            n += w->isEnabled() ? 1 : 0;
        }
        return n;
    }
};

TEST(RunGui, StartButtonRunsOnceWithTheControlsLocked)
{
    RunWindow w("Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\nMail=0\r\nFTP=0\r\n");
    ASSERT_EQ(control<QListWidget>(*w.form, "dataSetList")->currentItem()->text(), "FIRMA24.P");
    ASSERT_EQ(w.enabledControls(), 6);

    // Looks at the window from inside the run, at its first event processing, and tries to
    // start a second run there: by the button and by the handler itself.
    bool looked = false;
    int enabledDuringRun = -1;
    bool memoShownDuringRun = false;
    QTimer::singleShot(0, w.form.get(), [&] {
        looked = true;
        enabledDuringRun = w.enabledControls();
        memoShownDuringRun = control<QPlainTextEdit>(*w.form, "progressLog")->isVisible();
        QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
        w.form->startTransfer();
    });
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);

    EXPECT_TRUE(looked);
    EXPECT_EQ(enabledDuringRun, 0);
    EXPECT_TRUE(memoShownDuringRun);
    EXPECT_EQ(w.enabledControls(), 6);
    // Locking and unlocking leave the operator's choice as it was.
    ASSERT_EQ(control<QListWidget>(*w.form, "dataSetList")->selectedItems().size(), 1);
    EXPECT_EQ(control<QListWidget>(*w.form, "dataSetList")->selectedItems().first()->text(),
              "FIRMA24.P");
    EXPECT_FALSE(control<QPlainTextEdit>(*w.form, "progressLog")->isVisible())
        << "the end of a run shows the list again";
    EXPECT_TRUE(w.boxes.messages.isEmpty()) << w.boxes.messages.join('\n').toStdString();
    EXPECT_EQ(w.boxes.failureHeads(), QStringList{"Prepis podatkov ni bil uspešen!"});
    EXPECT_TRUE(w.boxes.errors.isEmpty()) << w.boxes.errors.join('\n').toStdString();

    QStringList lines = control<QPlainTextEdit>(*w.form, "progressLog")->toPlainText().split('\n');
    EXPECT_EQ(lines.count("Prepis podatkov v delovno mapo"), 1);
    const QStringList head = lines.mid(0, 8);
    EXPECT_EQ(head,
              (QStringList{"Prepis podatkov v delovno mapo", "", "POPA.DBF", "PERS.DBF", "VSTR.DBF",
                           "ORGE.DBF", "MATE.DBF", "RACN.DBF" + QString(21, '.')}));
    EXPECT_TRUE(lines.contains("Stiskanje podatkov"));
    EXPECT_TRUE(lines.contains("Kontrola zapisa..."));
    EXPECT_TRUE(w.inst.exists("KARVEN/PRENOS/FIRMA24P.ZIP"));
}

// "Prekini" lies over "Začni" during a run only; pressed, it stops the run at its next safe
// point: no archive, the run recorded as cancelled, the window idle again.
TEST(RunGui, PrekiniIsShownDuringARunAndStopsIt)
{
    RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
    QPushButton* stop = control<QPushButton>(*w.form, "stopButton");
    QLabel* phase = control<QLabel>(*w.form, "phaseLabel");
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(phase->isVisible());

    bool looked = false;
    bool shownDuringRun = false;
    bool enabledDuringRun = false;
    QTimer::singleShot(0, w.form.get(), [&] {
        looked = true;
        shownDuringRun = stop->isVisible();
        enabledDuringRun = stop->isEnabled();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);

    ASSERT_TRUE(looked);
    EXPECT_TRUE(shownDuringRun);
    EXPECT_TRUE(enabledDuringRun);
    EXPECT_FALSE(stop->isVisible()) << "the idle window has no \"Prekini\"";
    EXPECT_FALSE(phase->isVisible());
    EXPECT_EQ(w.enabledControls(), 6);
    EXPECT_EQ(w.boxes.messages, QStringList{"Prenos podatkov je prekinjen."});
    EXPECT_TRUE(w.boxes.errors.isEmpty()) << w.boxes.errors.join('\n').toStdString();
    EXPECT_FALSE(w.inst.exists("KARVEN/PRENOS/FIRMA24P.ZIP"));
    const platform::Result<std::vector<tovo::TransferRecord>> read =
        tovo::readHistory(w.inst.path("KARVEN/FIRMA24.P/ZGODOVINA.JSONL"));
    ASSERT_TRUE(read.ok());
    const std::vector<tovo::TransferRecord>& records = *read;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().outcome, "cancelled");
    EXPECT_EQ(tovo::historyOutcomeText(records.front().outcome), "prekinjeno");
}

// The close box during a run asks whether to stop it: No lets the run go on with the window,
// Yes stops it and closes the window once it has ended.
TEST(RunGui, TheCloseBoxDuringARunAsksWhetherToStopIt)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
        w.boxes.answerYes = yes;
        bool stillOpenDuringRun = false;
        QTimer::singleShot(0, w.form.get(), [&] {
            w.form->close();
            stillOpenDuringRun = w.form->isVisible();
        });
        QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);

        ASSERT_EQ(w.boxes.questions.size(), 1);
        EXPECT_EQ(w.boxes.questions.first(),
                  "Priprava podatkov za prenos|Prenos podatkov še poteka. Ali ga želite prekiniti "
                  "in zapreti program?");
        EXPECT_TRUE(stillOpenDuringRun);
        EXPECT_EQ(w.form->isVisible(), !yes);
        // Stopped: the message that says so, and no failure box; not stopped: the run went on
        // to its end, which for a data set without a way of delivery is a failure.
        if (yes) {
            EXPECT_EQ(w.boxes.messages, QStringList{"Prenos podatkov je prekinjen."});
            EXPECT_TRUE(w.boxes.failures.isEmpty()) << w.boxes.failures.join('\n').toStdString();
        } else {
            EXPECT_TRUE(w.boxes.messages.isEmpty()) << w.boxes.messages.join('\n').toStdString();
            ASSERT_EQ(w.boxes.failures.size(), 1);
            EXPECT_TRUE(w.boxes.failures.first().startsWith("Prepis podatkov ni bil uspešen!"))
                << w.boxes.failures.first().toStdString();
        }
        EXPECT_EQ(w.inst.exists("KARVEN/PRENOS/FIRMA24P.ZIP"), !yes);
    }
}

// A root typed without its separator is listed with one; the run and tovo.ini take it in that
// form too, so that the tables are found and the next start finds the root again.
TEST(RunGui, ARootTypedWithoutItsSeparatorIsRunAndRememberedAsListed)
{
    RunWindow w("Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\nMail=0\r\nFTP=0\r\n");
    QLineEdit* edit = control<QComboBox>(*w.form, "rootCombo")->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, w.inst.path("KARVEN"));
    QTest::keyClick(edit, Qt::Key_Return);
    QListWidget* list = control<QListWidget>(*w.form, "dataSetList");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->count() == 2 && list->item(0)->text() == "FIRMA24.P"; }, 30000));
    const QString listed = tovo::upperCase(w.inst.path("KARVEN/"));
    EXPECT_EQ(w.form->listedRoot(), listed);
    list->setCurrentRow(0);

    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
    EXPECT_TRUE(w.boxes.errors.isEmpty()) << w.boxes.errors.join('\n').toStdString();
    EXPECT_TRUE(w.inst.exists("KARVEN/PRENOS/FIRMA24P.ZIP"));
    EXPECT_EQ(w.form->session().root, listed);
    const QString ini = QString::fromUtf8(w.inst.readFile("prog/tovo.ini"));
    EXPECT_TRUE(ini.contains("Skupno=" + listed + "\r\n")) << ini.toStdString();
}

// Another run of the same data set (a scheduled one, or another clerk's) or of the same work
// folder holds its lock: the window tells it in a message box at once and starts nothing.
TEST(RunGui, AHeldDataSetOrWorkFolderIsToldAndNothingStarts)
{
    RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
    const QString work = w.form->startup().workFolder;
    struct Case
    {
        const char* name;
        QString lockFile;
        const char* told;
    };
    const Case cases[] = {
        {"the data set", tovo::RunLocks::dataSetLockPath(w.inst.path("KARVEN/FIRMA24.P")),
         tovo::kDataSetBusyMessage},
        {"the work folder", tovo::RunLocks::workFolderLockPath(work), tovo::kWorkFolderBusyMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.boxes.failures.clear();
        w.inst.writeFile("prog/TEMP/racn.dbf", "delo drugega prenosa");
        auto held =
            platform::FileLock::take(c.lockFile.toStdString(), std::chrono::milliseconds(0));
        ASSERT_TRUE(held.ok()) << held.status().message();
        QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
        EXPECT_EQ(w.boxes.failureHeads(), QStringList{QString::fromUtf8(c.told)});
        // Another run's turn passes: the clerk is told to wait, not to call anyone first.
        EXPECT_TRUE(w.boxes.failures.value(0).contains("Počakajte, da se drugi prenos konča"))
            << w.boxes.failures.value(0).toStdString();
        EXPECT_TRUE(w.boxes.messages.isEmpty()) << w.boxes.messages.join('\n').toStdString();
        EXPECT_TRUE(w.boxes.errors.isEmpty()) << w.boxes.errors.join('\n').toStdString();
        EXPECT_TRUE(control<QPlainTextEdit>(*w.form, "progressLog")->toPlainText().isEmpty());
        EXPECT_EQ(w.inst.readFile("prog/TEMP/racn.dbf"), "delo drugega prenosa");
        EXPECT_FALSE(w.inst.exists("KARVEN/PRENOS/FIRMA24P.ZIP"));
        EXPECT_FALSE(w.inst.exists("KARVEN/FIRMA24.P/ZGODOVINA.JSONL"));
    }
}

// The warning that the run's record could not be kept comes after the run's last message,
// in a message box of its own: the progress list that held it is hidden by then.
TEST(RunGui, AHistoryThatCannotBeWrittenIsShownInAMessageBoxAfterTheRun)
{
    RunWindow w("Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\nMail=0\r\nFTP=0\r\n");
    // A folder in the history file's place: no append can succeed, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(w.inst.path("KARVEN/FIRMA24.P/ZGODOVINA.JSONL")));

    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);

    EXPECT_EQ(w.boxes.failureHeads(), QStringList{"Prepis podatkov ni bil uspešen!"});
    ASSERT_EQ(w.boxes.messages.size(), 1) << w.boxes.messages.join('\n').toStdString();
    EXPECT_TRUE(w.boxes.messages[0].startsWith(
        "Opozorilo: zapisa o tem prenosu ni bilo mogoče dodati v zgodovino prenosov "))
        << w.boxes.messages[0].toStdString();
    EXPECT_TRUE(w.boxes.errors.isEmpty()) << w.boxes.errors.join('\n').toStdString();
    EXPECT_EQ(w.enabledControls(), 6);
}

// Closing the window while a run goes on is held off, as its commands are: the run ends
// with its own messages in the window, which closes afterwards as usual.
TEST(RunGui, ClosingTheWindowDuringARunIsHeldOff)
{
    RunWindow w("Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\nMail=0\r\nFTP=0\r\n");
    std::optional<bool> closedDuringRun;
    bool visibleAfterClose = false;
    QTimer::singleShot(0, w.form.get(), [&] {
        closedDuringRun = w.form->close();
        visibleAfterClose = w.form->isVisible();
    });
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);

    ASSERT_TRUE(closedDuringRun.has_value()) << "the run processed no events";
    EXPECT_FALSE(*closedDuringRun);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(w.boxes.failureHeads(), QStringList{"Prepis podatkov ni bil uspešen!"})
        << "the run went on to its end";
    EXPECT_TRUE(w.inst.exists("KARVEN/PRENOS/FIRMA24P.ZIP"));
    EXPECT_TRUE(w.form->isVisible());
    EXPECT_TRUE(w.form->close()) << "after the run the window closes";
}

// However a run ends, the window is as it was before it: its controls enabled, the
// data-set list uncovered, "Urnik" in its place and no bar left behind.
TEST(RunGui, EveryWayOutGivesTheControlsAndTheIdleLookBack)
{
    const struct
    {
        const char* what;
        QByteArray settings;
        bool selectNothing;
        bool removeRacn;
        QStringList messages;
        int failures; // failure boxes
    } cases[] = {
        {"no data set", "Kopiraj1=1\r\n", true, false, {"Izberite podatke za prenos."}, 0},
        {"engine error", "Kopiraj1=0\r\nAskDate=0\r\n", false, true, {}, 1},
        {"no delivery took it", "Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n", false, false, {}, 1},
    };
    for (const auto& c : cases) {
        RunWindow w(c.settings);
        if (c.selectNothing) {
            control<QListWidget>(*w.form, "dataSetList")->clearSelection();
        }
        if (c.removeRacn) {
            QFile::remove(w.inst.path("KARVEN/FIRMA24.P/RACN.DBF"));
            QFile::remove(w.inst.path("KARVEN/RACN.DBF"));
        }
        QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
        EXPECT_EQ(w.enabledControls(), 6) << c.what;
        EXPECT_EQ(w.boxes.messages, c.messages) << c.what;
        EXPECT_EQ(w.boxes.failures.size(), c.failures) << c.what;
        EXPECT_TRUE(w.boxes.errors.isEmpty()) << c.what;
        EXPECT_FALSE(control<QPlainTextEdit>(*w.form, "progressLog")->isVisible()) << c.what;
        EXPECT_TRUE(control<QListWidget>(*w.form, "dataSetList")->isVisible()) << c.what;
        EXPECT_TRUE(control<QPushButton>(*w.form, "scheduleButton")->isVisible()) << c.what;
        EXPECT_FALSE(control<QProgressBar>(*w.form, "fileProgressBar")->isVisible()) << c.what;
        EXPECT_FALSE(control<QProgressBar>(*w.form, "totalProgressBar")->isVisible()) << c.what;
    }
}

TEST(RunGui, AnFtpServerThatNeverAnswersLeavesTheWindowAliveAndTheRunFails)
{
    using servertest::TestCertificates;
    using servertest::TestServer;
    const tovo::ScrambleKey key{4660, 52845, 22719};
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_FALSE(certs.caCert.isEmpty());
    auto silent = TestServer::start(QStringLiteral("silent_server.py"), {});
    ASSERT_TRUE(silent);

    QTemporaryDir web;
    QDir().mkpath(web.filePath("prenos"));
    QFile account(web.filePath("prenos/qvt.ftp"));
    ASSERT_TRUE(account.open(QIODevice::WriteOnly));
    account.write(
        tovo::scrambleBytes(QStringLiteral("127.0.0.1;u;p;%1;").arg(silent->port()).toUtf8(), key)
            .toLatin1());
    account.close();
    auto service = TestServer::start(
        QStringLiteral("https_server.py"),
        {"--root", web.path(), "--cert", certs.serverCert, "--key", certs.serverKey});
    ASSERT_TRUE(service);

    RunWindow w("Kopiraj1=1\r\nMail=1\r\nFTP=1\r\nMessage=1\r\nID=1\r\nServis=" +
                    tovo::scrambleBytes("SERVIS1", key).toLatin1() + "\r\n",
                QStringLiteral("AccountUrl=https://127.0.0.1:%1/prenos/\r\nCaBundle=%2\r\n")
                    .arg(service->port())
                    .arg(certs.caCert)
                    .toUtf8());
    // One try: this is about the wait for one silent server (the tries have a test of their own).
    w.form->retryPolicy().tries = 1;

    // Ticks of the window's own timer while the run waits for the server; the run's controls
    // stay locked all the while.
    int ticks = 0;
    int ticksWithControlsLocked = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        ticksWithControlsLocked += w.enabledControls() == 0 ? 1 : 0;
    });
    timer.start(100);
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
    timer.stop();

    // The connect limit (15 s) ends the wait; the window kept processing events through it.
    EXPECT_LT(elapsed.elapsed(), 40000);
    EXPECT_GT(ticks, 50);
    EXPECT_GE(ticksWithControlsLocked, ticks - 2);
    EXPECT_EQ(w.enabledControls(), 6);
    ASSERT_EQ(w.boxes.failures.size(), 1);
    // A server that never answers is a fault of the line, not a refused login: the box says
    // so and what to do.
    const QString box = w.boxes.failures.first();
    EXPECT_TRUE(box.startsWith("Strežnika FTP ni bilo mogoče doseči.")) << box.toStdString();
    EXPECT_FALSE(box.contains("Prijava")) << box.toStdString();
    EXPECT_TRUE(box.contains("Preverite povezavo z internetom in čez nekaj minut znova pritisnite "
                             "»Začni«."))
        << box.toStdString();
    EXPECT_FALSE(box.contains(QString::number(silent->port())));
    EXPECT_TRUE(w.boxes.errors.isEmpty()) << w.boxes.errors.join('\n').toStdString();
    EXPECT_TRUE(w.boxes.messages.isEmpty()) << w.boxes.messages.join('\n').toStdString();
    // The list ends with the step that waited, then the line that says the run failed.
    EXPECT_TRUE(control<QPlainTextEdit>(*w.form, "progressLog")
                    ->toPlainText()
                    .endsWith("Prijava na strežnik...\nPrenos ni uspel."))
        << control<QPlainTextEdit>(*w.form, "progressLog")->toPlainText().toStdString();
}

// One run goes through the whole path: a refused connection, the announced wait, a new login and
// the delivery.
TEST(RunGui, TheWaitBeforeANewTryIsShownAndTheWindowProcessesEventsThroughIt)
{
    using servertest::TestCertificates;
    using servertest::TestServer;
    const tovo::ScrambleKey key{4660, 52845, 22719};
    const TestCertificates& certs = TestCertificates::get();
    ASSERT_FALSE(certs.caCert.isEmpty());
    // Holds the roots of both servers side by side, "ftp" for the delivery and "web" for the
    // account file.
    QTemporaryDir place;
    // The folder has the name given in Servis below. It is made beforehand, and the delivered
    // archive is looked for in it at the end.
    QDir().mkpath(place.filePath("ftp/SERVIS1"));
    // The first connection is turned away as by a server with too many users.
    auto ftp = TestServer::start(QStringLiteral("ftp_server.py"),
                                 {"--root", place.filePath("ftp"), "--user", "u", "--password", "p",
                                  "--refuse-greeting", "1"});
    ASSERT_TRUE(ftp);
    QDir().mkpath(place.filePath("web/prenos"));
    QFile account(place.filePath("web/prenos/qvt.ftp"));
    ASSERT_TRUE(account.open(QIODevice::WriteOnly));
    account.write(
        tovo::scrambleBytes(QStringLiteral("127.0.0.1;u;p;%1;").arg(ftp->port()).toUtf8(), key)
            .toLatin1());
    account.close();
    auto service = TestServer::start(
        QStringLiteral("https_server.py"),
        {"--root", place.filePath("web"), "--cert", certs.serverCert, "--key", certs.serverKey});
    ASSERT_TRUE(service);

    // FTP is the one route switched on, so the success message can come from nowhere else.
    // FtpTls=off because the FTP server is started without a certificate.
    RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=1\r\nMessage=0\r\nID=1\r\nServis=" +
                    tovo::scrambleBytes("SERVIS1", key).toLatin1() + "\r\n",
                QStringLiteral("AccountUrl=https://127.0.0.1:%1/prenos/\r\nCaBundle=%2\r\n"
                               "FtpTls=off\r\n")
                    .arg(service->port())
                    .arg(certs.caCert)
                    .toUtf8());
    // The window's policy with a short first wait, announced as a whole second; it is spent
    // for real, processing events.
    w.form->retryPolicy().firstWait = 0.2;

    // "2 od 3" depends on the policy's own number of tries, which this test leaves alone; a change
    // of that default changes the text expected here.
    const QString announced = QStringLiteral(
        "Strežnik je trenutno zaseden (odgovor 421). Ponovni poskus 2 od 3 čez 1 s ...");
    auto* memo = control<QPlainTextEdit>(*w.form, "progressLog");
    // The window's own timer, firing whenever events are processed: it notes the moments at
    // which the wait's announcement is the last line of the list, that is, inside the wait.
    int ticksInTheWait = 0;
    int ticksInTheWaitWithControlsLocked = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (memo->toPlainText().endsWith(announced)) {
            ++ticksInTheWait;
            ticksInTheWaitWithControlsLocked += w.enabledControls() == 0 ? 1 : 0;
        }
    });
    // An interval of 0 fires each time events are processed, so that a wait of 0.2 s is sure to be
    // caught if it processes any.
    timer.start(0);
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
    timer.stop();

    // Needed for the next check, which would also hold as 0 equal to 0 if no tick had fallen into
    // the wait.
    EXPECT_GT(ticksInTheWait, 0);
    EXPECT_EQ(ticksInTheWaitWithControlsLocked, ticksInTheWait);
    // The second try delivered; the controls are back.
    const QString list = memo->toPlainText();
    // The login line is searched for from the announcement onwards, so one written by the first
    // try cannot stand in for the second.
    const qsizetype at = list.indexOf(announced);
    ASSERT_GE(at, 0) << list.toStdString();
    EXPECT_GT(list.indexOf(QStringLiteral("Prijava na strežnik..."), at), at) << list.toStdString();
    EXPECT_EQ(w.boxes.messages, QStringList{QStringLiteral("Prepis podatkov je uspešno končan.")})
        << w.boxes.messages.join('\n').toStdString();
    EXPECT_TRUE(w.boxes.errors.isEmpty());
    EXPECT_EQ(w.enabledControls(), 6);
    // Exactly one file: the refused try left nothing behind and the second did not deliver twice.
    EXPECT_EQ(QDir(place.filePath("ftp/SERVIS1")).entryList(QDir::Files).size(), 1);
}

} // namespace

// The last successful transfer under the data-set list after each run, and "Zgodovina" with
// the runs newest first and the details of the chosen one.
TEST(RunGui, TheWindowShowsTheLastTransferAndTheHistory)
{
    // A mail client that takes every message.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    {
        QFile client(bin.filePath("xdg-email"));
        ASSERT_TRUE(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/sh\nexit 0\n");
    }
    QFile::setPermissions(bin.filePath("xdg-email"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
    auto* last = control<QLabel>(*w.form, "lastTransferLabel");
    EXPECT_EQ(last->text(), "Uspešnega prenosa še ni bilo.");
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
    EXPECT_EQ(last->text(), "Uspešnega prenosa še ni bilo.") << "nothing was delivered";

    w.inst.writeFile("KARVEN/FIRMA24.P/TOVO.INI",
                     "[Setup]\r\nKopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n");
    QTest::mouseClick(control<QPushButton>(*w.form, "startButton"), Qt::LeftButton);
    qputenv("PATH", path);
    EXPECT_EQ(w.boxes.messages.last(), "Prepis podatkov je uspešno končan.");

    const auto history = tovo::readHistory(w.inst.path("KARVEN/FIRMA24.P/ZGODOVINA.JSONL"));
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 2u);
    const tovo::TransferRecord& delivered = history->back();
    EXPECT_EQ(delivered.outcome, "delivered");
    EXPECT_FALSE(delivered.exitCode) << "a run in the window has no exit code";
    EXPECT_EQ(last->text(), "Zadnji uspešen prenos: " +
                                delivered.ended.toLocalTime().toString("dd.MM.yyyy hh:mm"));

    bool inspected = false;
    QTimer::singleShot(0, w.form.get(), [&] {
        auto* dialog = qobject_cast<tovo::HistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspected = true;
        EXPECT_EQ(dialog->windowTitle(), "Zgodovina prenosov – FIRMA24.P");
        auto* list = control<QTableView>(*dialog, "runList");
        auto* summary = control<QPlainTextEdit>(*dialog, "summaryView");
        auto* details = control<QPlainTextEdit>(*dialog, "detailsView");
        const QAbstractItemModel* model = list->model();
        ASSERT_EQ(model->rowCount(), 2);
        const auto cell = [model](int row, int column) {
            return model->index(row, column).data().toString();
        };
        EXPECT_EQ(cell(0, 3), "preneseno");
        EXPECT_EQ(cell(1, 3), "ni preneseno");
        EXPECT_TRUE(details->toPlainText().contains("\nPot: poštni program"))
            << details->toPlainText().toStdString();
        EXPECT_EQ(cell(0, 0), tovo::historyTimeText(delivered.started));
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Obdobje");
        // The newest run is chosen: its tables and counts, and its SHA-256 to copy.
        const QString text = details->toPlainText();
        EXPECT_TRUE(text.contains("SHA-256: " + delivered.archiveSha256)) << text.toStdString();
        EXPECT_TRUE(text.contains("Tabele:")) << text.toStdString();
        for (const tovo::RecordedTable& table : delivered.tables)
            EXPECT_TRUE(text.contains(QRegularExpression(
                "\\n  " + QRegularExpression::escape(table.name) + " +" +
                QLocale(QLocale::Slovenian).toString(table.records) + "(\\n|$)")))
                << table.name.toStdString();
        EXPECT_TRUE(details->isReadOnly());
        EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse);
        list->setCurrentIndex(model->index(1, 0));
        EXPECT_TRUE(summary->toPlainText().contains("\nIzid: ni preneseno\n"))
            << summary->toPlainText().toStdString();
        EXPECT_TRUE(details->toPlainText().contains("\nPot: brez\n"))
            << details->toPlainText().toStdString();
        // Why no delivery took the archive, then the message the clerk saw.
        EXPECT_TRUE(summary->toPlainText().endsWith(
            "Razlog: V nastavitvah ni izbrano ne pošiljanje na FTP strežnik ne pošiljanje po "
            "e-pošti. Arhiv ostaja v izhodni mapi.\nPrepis podatkov ni bil uspešen!"))
            << summary->toPlainText().toStdString();
        // The progress list that the window hid at the run's end is kept there.
        EXPECT_TRUE(details->toPlainText().contains(
            "Potek prenosa:\n  Prepis podatkov v delovno mapo\n  \n  POPA.DBF\n"))
            << details->toPlainText().toStdString();
        dialog->close();
    });
    QTest::mouseClick(control<QPushButton>(*w.form, "historyButton"), Qt::LeftButton);
    EXPECT_TRUE(inspected);
}

namespace {

// A mail client that takes every message, first on PATH while it lives.
struct AcceptingMailClient
{
    AcceptingMailClient()
    {
        EXPECT_TRUE(bin.isValid());
        QFile client(bin.filePath("xdg-email"));
        EXPECT_TRUE(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/sh\nexit 0\n");
        // Closed before the script is made executable and used, so that its text is on disk and
        // nothing holds it open for writing.
        client.close();
        QFile::setPermissions(bin.filePath("xdg-email"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
    }
    ~AcceptingMailClient() { qputenv("PATH", path); }

    QTemporaryDir bin;
    // Initialized before the constructor's body runs, so it holds PATH as it was before the
    // change, and the destructor puts back just that.
    const QByteArray path = qgetenv("PATH");
};

// `tovo --run` of the built program on the window's installation, as a schedule starts it.
int runUnattended(const Installation& inst)
{
    // The program runs from a copy in the installation's own program folder, not from the build
    // tree. programFolder() ends with a slash, so the name is simply added.
    const QString program = inst.programFolder() + "tovo";
    // QFile::copy() does not overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(program);
    EXPECT_TRUE(QFile::copy(TOVO_BINARY_DIR "/tovo/tovo", program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment alone; the test process keeps its own.
    env.insert("VERANT", inst.path("KARVEN"));
    p.setProcessEnvironment(env);
    p.start(program, {"--run", "--data-set", "FIRMA24.P"});
    EXPECT_TRUE(p.waitForFinished(300000));
    return p.exitCode();
}

// Opens a further window on an installation that already exists, for the tests that change its
// files and need them read from the start. boxes is recorded into for as long as the window lives,
// so the caller must declare it before the window.
std::unique_ptr<tovo::MainWindow> openWindow(const Installation& inst, RecordedBoxes& boxes)
{
    auto form = std::make_unique<tovo::MainWindow>(inst.inputs(), &boxes);
    EXPECT_TRUE(form->start());
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
}

} // namespace

// A scheduled run that failed is shown when the window opens, with when and why, until a
// later run delivers; the history dialog marks it as unattended.
TEST(RunGui, AFailedUnattendedRunIsShownUntilALaterDelivery)
{
    RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
    auto* notice = control<QLabel>(*w.form, "noticeLabel");
    EXPECT_FALSE(notice->isVisible()) << "no run yet";

    // Without mail or FTP the scheduled run has nowhere to deliver and ends with code 1. The
    // record it leaves is the source of the notice checked below.
    ASSERT_EQ(runUnattended(w.inst), 1);
    const auto history = tovo::readHistory(w.inst.path("KARVEN/FIRMA24.P/ZGODOVINA.JSONL"));
    ASSERT_TRUE(history && history->size() == 1u);
    EXPECT_TRUE(history->front().unattended);

    RecordedBoxes boxes;
    // The first window was opened before the failed run, so a new one is needed to see what is
    // shown on opening.
    std::unique_ptr<tovo::MainWindow> reopened = openWindow(w.inst, boxes);
    notice = control<QLabel>(*reopened, "noticeLabel");
    auto* list = control<QListWidget>(*reopened, "dataSetList");
    ASSERT_TRUE(notice->isVisible());
    const QString text = notice->text();
    EXPECT_TRUE(text.startsWith("Samodejni prenos " +
                                tovo::historyTimeText(history->front().started) +
                                " ni uspel (ni preneseno).\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("V nastavitvah ni izbrano ne pošiljanje na FTP strežnik"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Prepis podatkov ni bil uspešen!")) << text.toStdString();
    // The notice takes the lower part of the list's place; the list keeps the rest.
    EXPECT_EQ(notice->geometry().bottom(), 215);
    EXPECT_EQ(list->geometry().bottom() + 1, notice->geometry().top());
    EXPECT_GT(notice->height(), 0);
    EXPECT_GE(list->height(), 104);

    // A run at the window that also fails leaves the unattended failure shown.
    QTest::mouseClick(control<QPushButton>(*reopened, "startButton"), Qt::LeftButton);
    // The whole text is compared: the newer failure, which the operator saw in a box, must not
    // replace the unattended one or its time.
    EXPECT_EQ(notice->text(), text);

    bool marked = false;
    QTimer::singleShot(0, reopened.get(), [&] {
        auto* dialog = qobject_cast<tovo::HistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const QAbstractItemModel* model = control<QTableView>(*dialog, "runList")->model();
        ASSERT_EQ(model->rowCount(), 2);
        // Newest first: the window's run, then the unattended one.
        EXPECT_TRUE(model->index(1, 0).data().toString().endsWith(" (samodejno)"))
            << model->index(1, 0).data().toString().toStdString();
        EXPECT_FALSE(model->index(0, 0).data().toString().endsWith(" (samodejno)"));
        marked = true;
        dialog->close();
    });
    QTest::mouseClick(control<QPushButton>(*reopened, "historyButton"), Qt::LeftButton);
    EXPECT_TRUE(marked);

    // A later delivery clears it.
    AcceptingMailClient mail;
    // Mail is switched on for the open window; its next run reads this and delivers through the
    // accepting client.
    w.inst.writeFile("KARVEN/FIRMA24.P/TOVO.INI",
                     "[Setup]\r\nKopiraj1=1\r\nMail=1\r\nEmail=prejemnik@example.com\r\n");
    QTest::mouseClick(control<QPushButton>(*reopened, "startButton"), Qt::LeftButton);
    EXPECT_EQ(boxes.messages.last(), "Prepis podatkov je uspešno končan.");
    EXPECT_FALSE(notice->isVisible()) << notice->text().toStdString();
    // With the notice gone the list has its full place back.
    EXPECT_EQ(list->geometry(), QRect(8, 8, 217, 208));
}

// The overdue warning: the data set's own period (OpozoriloDni), or the installation's
// (OverdueDays), against the last delivery; none while the warning is off.
TEST(RunGui, TheWindowWarnsWhenTheLastDeliveryIsOverdue)
{
    // This window just provides the installation; the ones under test are opened case by case
    // below.
    RunWindow w("Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n");
    tovo::TransferRecord old;
    old.runId = "old";
    // Twelve days lie between the two periods used below: overdue by a period of 10, still in time
    // by one of 20.
    old.started = QDateTime::currentDateTime().addDays(-12);
    old.ended = old.started.addSecs(60);
    old.dataSet = "FIRMA24.P";
    old.copyMode = tovo::record::kCopyWhole;
    old.route = tovo::record::kRouteFtp;
    old.notification = tovo::record::kNotificationNotAsked;
    old.outcome = tovo::record::kOutcomeDelivered;
    // The delivery is written straight into the history, so its age can be chosen and no run is
    // needed.
    ASSERT_TRUE(tovo::appendToHistory(w.inst.path("KARVEN/FIRMA24.P/ZGODOVINA.JSONL"), old));
    const QString warning = "Opozorilo: zadnji uspešen prenos (" +
                            tovo::historyTimeText(old.ended) + ") je starejši od 10 dni.";
    // The data set's own period wins whenever it is set, and 0 counts as set: OpozoriloDni=0
    // silences the warning even where OverdueDays=10 would give it. With neither line there is no
    // warning.
    const struct
    {
        const char* name;
        QByteArray settings;
        QByteArray install;
        QString notice; // empty: none
    } cases[] = {
        {"the data set's period", "OpozoriloDni=10\r\n", "", warning},
        {"the installation's period", "", "OverdueDays=10\r\n", warning},
        {"the data set's period over the installation's", "OpozoriloDni=20\r\n",
         "OverdueDays=10\r\n", ""},
        {"off in the data set", "OpozoriloDni=0\r\n", "OverdueDays=10\r\n", ""},
        {"off: neither sets it", "", "", ""},
    };
    // Each case adds its line to this first text, so the OverdueDays of one case does not pile up
    // in the next. The added line falls into [Install], the section the file ends with.
    const QByteArray install = w.inst.readFile("prog/install.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.inst.writeFile("KARVEN/FIRMA24.P/TOVO.INI",
                         "[Setup]\r\nKopiraj1=1\r\nMail=0\r\nFTP=0\r\n" + c.settings);
        w.inst.writeFile("prog/install.ini", install + c.install);
        RecordedBoxes boxes;
        // A new window for each case, so that what it shows comes from the two files just written.
        std::unique_ptr<tovo::MainWindow> form = openWindow(w.inst, boxes);
        auto* notice = control<QLabel>(*form, "noticeLabel");
        EXPECT_EQ(notice->isVisible(), !c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(notice->text(), c.notice);
        }
        // The last delivery is named in all cases, whether or not it is overdue.
        EXPECT_EQ(control<QLabel>(*form, "lastTransferLabel")->text(),
                  "Zadnji uspešen prenos: " + tovo::historyTimeText(old.ended));
    }
}
