// "Urnik" in the main window: the chosen data set's schedule set, shown, changed and removed,
// the data sets with a schedule listed, and a change the system refuses told and changing
// nothing. The scheduler is the crontab one with a stand-in `crontab` that keeps its table in
// the test's folder, so nothing of the machine's own schedules is touched.

#include "crontab_stand_in.h"
#include "form_widgets.h"
#include "installation_fixture.h"
#include "recorded_boxes.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/ScheduleDialog.h"
#include "tovo/gui/SettingsDialog.h"
#include "tovo/history/TransferHistory.h"
#include "tovo/schedule/CronScheduler.h"
#include "tovo/schedule/ScheduleTexts.h"
#include "tovo/schedule/SystemdScheduler.h"
#include "tovo/schedule/TaskScheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using programtest::control;
using programtest::Installation;
using programtest::RecordedBoxes;

QByteArray table(const QTemporaryDir& dir)
{
    return testsupport::crontabStandInTable(dir.path());
}

// Holds one started main window together with all it depends on. The constructor returns only once
// a data set is selected, so the tests may dereference selectedDataSet() without checking it
// first.
struct ScheduleWindow
{
    // The inner parentheses turn the comma into an operator: prepare() runs to its end first, then
    // inst.inputs() becomes the window's first argument. Without them the constructor would be
    // given three arguments.
    ScheduleWindow() : form((prepare(), inst.inputs()), &boxes)
    {
        // Set before start(), so the window has this factory from its first moment. The lambda
        // reads program and crontab through `this` when it is called, which means the struct must
        // outlive the window.
        form.setSchedulerFactory(
            [this] { return tovo::cronScheduler(program, tovo::processRunner(), crontab); });
        EXPECT_TRUE(form.start());
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Selection comes some time after start(), so the event loop is run for up to 30000 ms
        // until a data set is chosen.
        EXPECT_TRUE(QTest::qWaitFor([this] { return form.selectedDataSet().has_value(); }, 30000));
    }
    // Runs while the members are still being initialised, before `form` exists. It may therefore
    // touch only members declared above `form`: inst, cron and crontab.
    void prepare()
    {
        // Folders and environment must be in place before inst.inputs() is taken for the window,
        // which is the next thing the constructor does.
        inst.makeFolders("KARVEN", {"FIRMA24.P", "DRUGA18.G"});
        inst.setEnvironment("VERANT", inst.path("KARVEN"));
        crontab = testsupport::writeCrontabStandIn(cron.path());
    }

    // Clicks "Urnik" and runs `inside` on the dialog, then closes it.
    void inDialog(const std::function<void(tovo::ScheduleDialog&)>& inside)
    {
        // Stays false if the callback never runs or finds no dialog. The ASSERT below leaves only
        // the lambda, so this flag is what lets the function itself report the failure at its end.
        bool seen = false;
        // Queued before the click because a modal dialog keeps mouseClick from returning until it
        // is closed. The timer then fires inside the dialog's own event loop, and capturing the
        // locals by reference works since this function is still waiting there.
        QTimer::singleShot(0, &form, [&] {
            auto* dialog = qobject_cast<tovo::ScheduleDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            inside(*dialog);
            // Ends the modal loop, so the click below returns and the test goes on.
            dialog->close();
        });
        QTest::mouseClick(control<QPushButton>(form, "scheduleButton"), Qt::LeftButton);
        EXPECT_TRUE(seen);
    }

    // The order of the members counts: they are constructed from the top down and destroyed from
    // the bottom up. The window comes last, so it is built on finished members and is gone before
    // the boxes and the installation it uses.
    Installation inst;
    QTemporaryDir cron;
    QString crontab;
    // The tests hand this same value to cronLine() for the expected lines, so the table must match
    // it to the letter.
    tovo::ScheduleProgram program{"/opt/tovo/tovo", "/srv/KARVEN/"};
    RecordedBoxes boxes;
    tovo::MainWindow form;
};

QStringList listed(const tovo::ScheduleDialog& d)
{
    return programtest::listTexts(d, "scheduleList");
}

// One story told on one window: each step starts from the table the step before left behind, so
// the steps can't be reordered or run alone.
TEST(ScheduleDialog, SetShownChangedAndRemovedFromTheWindow)
{
    ScheduleWindow w;
    // The schedule and the dialog's texts carry the name without surrounding blanks, so it is
    // trimmed once here for all the comparisons.
    const QString dataSet = w.form.selectedDataSet()->trimmed();
    const QString root = w.form.listedRoot();
    // The last value selects working days only: false reads as "vsak dan" and true as "vsak
    // delavnik" in the texts checked below.
    const tovo::TransferSchedule daily{root, dataSet, QTime(2, 30), false};
    const tovo::TransferSchedule changed{root, dataSet, QTime(6, 15), true};

    w.inDialog([&](tovo::ScheduleDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Urnik prenosov – " + dataSet);
        EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(), "Za te podatke ni urnika.");
        EXPECT_EQ(listed(d), QStringList{"Noben podatek še nima urnika."});
        // With no schedule there is nothing to remove; the button must come alive only after the
        // save below.
        EXPECT_FALSE(control<QPushButton>(d, "removeButton")->isEnabled());
        control<QTimeEdit>(d, "timeEdit")->setTime(QTime(2, 30));
        QTest::mouseClick(control<QPushButton>(d, "saveButton"), Qt::LeftButton);
        // The state, the list and the button must follow the save at once, while the dialog is
        // still open.
        EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(), "Urnik: vsak dan ob 02:30");
        EXPECT_EQ(listed(d), QStringList{dataSet + " – vsak dan ob 02:30 (" + root + ")"});
        EXPECT_TRUE(control<QPushButton>(d, "removeButton")->isEnabled());
    });
    EXPECT_EQ(table(w.cron), (tovo::cronLine(daily, w.program) + "\n").toUtf8());

    // Opened again: the schedule is shown, and changed.
    w.inDialog([&](tovo::ScheduleDialog& d) {
        // 02:30 can only come from the stored schedule, since a dialog without one starts at
        // another time, 12:30, as a test below shows.
        EXPECT_EQ(control<QTimeEdit>(d, "timeEdit")->time(), QTime(2, 30));
        EXPECT_FALSE(control<QCheckBox>(d, "workingDaysCheck")->isChecked());
        control<QTimeEdit>(d, "timeEdit")->setTime(QTime(6, 15));
        control<QCheckBox>(d, "workingDaysCheck")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(d, "saveButton"), Qt::LeftButton);
        EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(), "Urnik: vsak delavnik ob 06:15");
    });
    // Comparing the whole table proves that the 02:30 line was replaced: a second line added for
    // the same data set would fail here.
    EXPECT_EQ(table(w.cron), (tovo::cronLine(changed, w.program) + "\n").toUtf8());

    // Refused: told, and the table and the dialog stay as they were.
    QFile(w.cron.filePath("refuse")).open(QIODevice::WriteOnly);
    w.inDialog([&](tovo::ScheduleDialog& d) {
        control<QTimeEdit>(d, "timeEdit")->setTime(QTime(9, 0));
        QTest::mouseClick(control<QPushButton>(d, "saveButton"), Qt::LeftButton);
        // The edit holds 09:00 by now, but the label has to go on telling what is really in force.
        EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(), "Urnik: vsak delavnik ob 06:15");
    });
    // Must stop the test when empty, because last() on an empty list is not allowed.
    ASSERT_FALSE(w.boxes.messages.isEmpty());
    EXPECT_EQ(w.boxes.messages.last(),
              "Urnika ni bilo mogoče nastaviti: sistem je spremembo zavrnil (izhodna koda 1).");
    EXPECT_EQ(table(w.cron), (tovo::cronLine(changed, w.program) + "\n").toUtf8());
    QFile::remove(w.cron.filePath("refuse"));

    // Removal asks first: No keeps the schedule, Yes removes it.
    w.boxes.questions.clear();
    w.boxes.answerYes = false;
    w.inDialog([&](tovo::ScheduleDialog& d) {
        QTest::mouseClick(control<QPushButton>(d, "removeButton"), Qt::LeftButton);
        EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(), "Urnik: vsak delavnik ob 06:15");
    });
    ASSERT_EQ(w.boxes.questions.size(), 1);
    // RecordedBoxes keeps a question as its title, a "|" and its text, in one string.
    EXPECT_EQ(w.boxes.questions.first(),
              "Urnik prenosov – " + dataSet +
                  "|Želite odstraniti urnik samodejnih prenosov podatkov " + dataSet +
                  "? Podatki se potem ne bodo več prenašali sami.");
    // After No the table must still hold the same bytes, not a line removed and written anew in
    // another form.
    EXPECT_EQ(table(w.cron), (tovo::cronLine(changed, w.program) + "\n").toUtf8());
    w.boxes.answerYes = true;
    w.inDialog([&](tovo::ScheduleDialog& d) {
        QTest::mouseClick(control<QPushButton>(d, "removeButton"), Qt::LeftButton);
        EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(), "Za te podatke ni urnika.");
        EXPECT_FALSE(control<QPushButton>(d, "removeButton")->isEnabled());
    });
    // The list was not cleared between the two attempts: one question from No and one from Yes
    // make two.
    EXPECT_EQ(w.boxes.questions.size(), 2);
    // The only schedule is gone, and no blank line may stay behind in the table.
    EXPECT_TRUE(table(w.cron).isEmpty());
}

// The null scheduler is the case under test: the dialog has to explain itself in its label and
// disable both buttons. Being unable to schedule is a state and not an error, so nothing may reach
// the error callback.
TEST(ScheduleDialog, WithoutASchedulerItSaysSoAndOffersNothing)
{
    QStringList errors;
    tovo::ScheduleDialog d(
        nullptr, "/k/", "FIRMA24.P", [&](const QString& text) { errors << text; }, nullptr);
    EXPECT_EQ(control<QLabel>(d, "stateLabel")->text(),
              "Na tem računalniku samodejnih prenosov ni mogoče nastaviti.");
    EXPECT_FALSE(control<QPushButton>(d, "saveButton")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(d, "removeButton")->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

// A new schedule starts within office hours; the dialog says that the computer must be on
// then and what becomes of a run missed while it was off, as this system's scheduler does it.
// No program or tool is named to the clerk.
TEST(ScheduleDialog, ItSaysWhenTheComputerMustBeOnAndWhatAMissedRunDoes)
{
    // Takes whatever files the systemd and Task Scheduler variants write, away from the user's own
    // folders.
    QTemporaryDir units;
    const tovo::ScheduleProgram program{"/opt/tovo/tovo", "/srv/KARVEN/"};
    // Answers each command with the same successful, empty outcome and starts no process, so all
    // three schedulers can be tried on one machine.
    const tovo::CommandRunner answers = [](const QString&, const QStringList&, const QByteArray&) {
        return tovo::CommandOutcome{true, 0, {}, {}};
    };
    const QString later = "Računalnik mora biti ob tem času vklopljen. Če je takrat izklopljen, "
                          "se prenos opravi, ko ga naslednjič vklopite.";
    const struct
    {
        const char* name;
        std::unique_ptr<tovo::Scheduler> scheduler;
        QString notice;
    } cases[] = {
        {"systemd", tovo::systemdScheduler(units.path(), program, answers), later},
        {"Task Scheduler", tovo::taskScheduler(units.path(), program, "PISARNA\\ana", answers),
         later},
        {"crontab", tovo::cronScheduler(program, answers),
         "Računalnik mora biti ob tem času vklopljen. Če je takrat izklopljen, prenos izpade in "
         "se opravi šele ob naslednjem času iz urnika."},
    };
    // Taken by reference because a case owns its scheduler through a unique_ptr and can't be
    // copied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tovo::ScheduleDialog d(
            c.scheduler.get(), "/k/", "FIRMA24.P", [](const QString&) {}, nullptr);
        // No schedule exists in any of the three cases, so this is the time proposed for a new
        // one.
        EXPECT_EQ(control<QTimeEdit>(d, "timeEdit")->time(), QTime(12, 30));
        EXPECT_EQ(control<QLabel>(d, "noticeLabel")->text(), c.notice);
        // Goes through every label in the dialog, nested ones too, so a tool's name can't slip in
        // through a text other than the notice.
        for (const QLabel* label : d.findChildren<QLabel*>()) {
            for (const char* tool : {"tovo", "crontab", "systemd", "Task", "--run"})
                EXPECT_FALSE(label->text().contains(tool)) << label->text().toStdString();
        }
    }
}

// A data set delivered by mail is warned of: its scheduled run would wait in the mail client
// for someone to send the message. One delivered by FTP is not.
TEST(ScheduleDialog, MailDeliveryIsWarnedOf)
{
    // Looked for as a part of the notice, which may hold other sentences as well.
    const QString warning = "Te podatke pošiljate po e-pošti: samodejni prenos bo čakal, da "
                            "sporočilo v poštnem programu pošlje nekdo za računalnikom.";
    const struct
    {
        const char* name;
        QByteArray settings;
        bool warned;
    } cases[] = {
        {"mail", "Kopiraj1=1\r\nMail=1\r\nFTP=0\r\n", true},
        {"FTP with a code", "Kopiraj1=1\r\nMail=1\r\nFTP=1\r\nservis=KODA\r\n", false},
        {"neither", "Kopiraj1=1\r\nMail=0\r\nFTP=0\r\n", false},
    };
    // One window serves all the cases. The settings file changes between openings, so the dialog
    // has to go by the file as it is when "Urnik" is clicked.
    ScheduleWindow w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.inst.writeFile("KARVEN/" + w.form.selectedDataSet()->trimmed() + "/TOVO.INI",
                         "[Setup]\r\n" + c.settings);
        w.inDialog([&](tovo::ScheduleDialog& d) {
            // The second case has Mail=1 too, yet no warning: FTP with a transfer code needs
            // nobody at the computer.
            EXPECT_EQ(control<QLabel>(d, "noticeLabel")->text().contains(warning), c.warned)
                << control<QLabel>(d, "noticeLabel")->text().toStdString();
        });
    }
}

// Left out of the suite: renders the dialog and the window's notices into PNG files for the
// record of the change, run by hand with SHOTS_DIR set and --gtest_also_run_disabled_tests.
TEST(ScheduleDialog, DISABLED_Screenshots)
{
    const QString folder = qEnvironmentVariable("SHOTS_DIR");
    ASSERT_FALSE(folder.isEmpty());
    ScheduleWindow w;
    w.boxes.answerYes = true;
    int n = 0;
    // Numbers the pictures in the order taken, padded to two digits, so the first is
    // 01-urnik-ni.png and a folder listing keeps the sequence.
    const auto shoot = [&](QWidget& widget, const QString& name) {
        EXPECT_TRUE(widget.grab().save(QStringLiteral("%1/%2-%3.png")
                                           .arg(folder)
                                           .arg(++n, 2, 10, QLatin1Char('0'))
                                           .arg(name)));
    };
    w.inDialog([&](tovo::ScheduleDialog& d) {
        shoot(d, "urnik-ni");
        control<QTimeEdit>(d, "timeEdit")->setTime(QTime(2, 30));
        QTest::mouseClick(control<QPushButton>(d, "saveButton"), Qt::LeftButton);
        shoot(d, "urnik-nastavljen");
    });
    w.inDialog([&](tovo::ScheduleDialog& d) {
        shoot(d, "urnik-prikazan");
        control<QTimeEdit>(d, "timeEdit")->setTime(QTime(6, 15));
        control<QCheckBox>(d, "workingDaysCheck")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(d, "saveButton"), Qt::LeftButton);
        shoot(d, "urnik-spremenjen");
        // Goes through without a second click because answerYes was set to true above.
        QTest::mouseClick(control<QPushButton>(d, "removeButton"), Qt::LeftButton);
        shoot(d, "urnik-odstranjen");
    });
    // The window after a failed unattended run, a week and more after the last delivery,
    // and the settings line of the warning period.
    const QString dataSetFolder = w.form.listedRoot() + *w.form.selectedDataSet();
    w.inst.writeFile("KARVEN/" + *w.form.selectedDataSet() + "/TOVO.INI",
                     "[Setup]\r\nKopiraj1=1\r\nOpozoriloDni=7\r\n");
    tovo::TransferRecord delivered;
    delivered.runId = "a";
    // Nine days back against OpozoriloDni=7, so the period has run out and the overdue notice is
    // due.
    delivered.started = QDateTime::currentDateTime().addDays(-9);
    delivered.ended = delivered.started.addSecs(80);
    delivered.outcome = tovo::record::kOutcomeDelivered;
    // Starts from the delivered record; only the fields set below differ.
    tovo::TransferRecord failed = delivered;
    failed.runId = "b";
    failed.started = QDateTime::currentDateTime().addDays(-1).addSecs(-3600);
    failed.outcome = tovo::record::kOutcomeNotDelivered;
    failed.unattended = true;
    failed.exitCode = 6;
    failed.failure = "Strežnik za prenos se ni odzval.\nPrepis podatkov ni bil uspešen!";
    ASSERT_TRUE(tovo::appendToHistory(tovo::historyPath(dataSetFolder), delivered));
    ASSERT_TRUE(tovo::appendToHistory(tovo::historyPath(dataSetFolder), failed));
    RecordedBoxes boxes;
    // A second window, made after the history and the settings were written, so that it starts
    // with them already in place.
    tovo::MainWindow again(w.inst.inputs(), &boxes);
    ASSERT_TRUE(again.start());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.selectedDataSet().has_value(); }, 30000));
    shoot(again, "okno-obvestila");
    tovo::TransferSettings settings;
    EXPECT_TRUE(tovo::loadForRun(settings, tovo::transferSettingsPath(w.form.listedRoot(),
                                                                      *w.form.selectedDataSet()))
                    .ok());
    tovo::SettingsDialog dialog(settings, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    shoot(dialog, "nastavitve-opozorilo");

    // Saves a sample crontab line as text beside the pictures, for daily 02:30.
    QFile crontabLine(folder + "/crontab.txt");
    ASSERT_TRUE(crontabLine.open(QIODevice::WriteOnly));
    crontabLine.write(
        tovo::cronLine({w.form.listedRoot(), "FIRMA24.P", QTime(2, 30), false}, w.program)
            .toUtf8());
}

} // namespace
