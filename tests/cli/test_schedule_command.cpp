// `tovo --schedule` as a script or a device management tool runs it: the built program with the
// crontab stand-in of tests/support as the computer's scheduler (systemd's user instance
// answers no), so that the machine's own crontab is never touched.

#include "command_fixture.h"
#include "tests/support/crontab_stand_in.h"
#include "tovo/schedule/ScheduleTexts.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::Result;
using headlesstest::writeText;

class ScheduleCommand : public HeadlessRun
{
protected:
    void SetUp() override
    {
        HeadlessRun::SetUp();
        scheduler = tmp.path() + "/scheduler";
        QDir().mkpath(scheduler);
        testsupport::writeCrontabStandIn(scheduler);
        writeText(scheduler + "/systemctl", "#!/bin/sh\nexit 1\n");
        QFile::setPermissions(scheduler + "/systemctl",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeText(scheduler + "/table", kOwnLines);
        extraEnvironment["PATH"] = scheduler + ":/usr/bin:/bin";
        extraEnvironment["HOME"] = tmp.path();
    }

    QString table() const { return QString::fromUtf8(testsupport::crontabStandInTable(scheduler)); }

    // The schedules the table holds, read back as the scheduler reads them.
    std::vector<tovo::TransferSchedule> scheduled() const
    {
        std::vector<tovo::TransferSchedule> found;
        for (const QString& line : table().split('\n'))
            if (const tovo::TransferSchedule s = tovo::scheduleFromCronLine(line); s.time.isValid())
                found.push_back(s);
        return found;
    }

    static constexpr const char* kOwnLines = "# moja vrstica\n0 1 * * * true\n";
    QString scheduler;
};

TEST_F(ScheduleCommand, SetsChangesListsAndRemovesTheScheduleOfADataSet)
{
    const QString held = root.toUpper(); // roots as the program holds them
    // crontab skips a run missed while the computer was off.
    const QString kCronNotice = "Računalnik mora biti ob tem času vklopljen. Če je takrat "
                                "izklopljen, prenos izpade in se opravi šele ob naslednjem "
                                "času iz urnika.\n";
    const struct
    {
        const char* name;
        QStringList args;
        int exitCode;
        QString out;     // the whole of standard output; %1: the root
        const char* err; // a part of standard error
        int schedules;   // in the table afterwards
        bool refuse = false;
    } steps[] = {
        {"set",
         {"set", "--data-set", "firma24.p", "--time", "2:30", "--working-days"},
         0,
         "Urnik: FIRMA24.P – vsak delavnik ob 02:30 (%1)\n" + kCronNotice,
         "",
         1},
        {"changed",
         {"set", "--data-set", "FIRMA24.P", "--time", "07:05"},
         0,
         "Urnik: FIRMA24.P – vsak dan ob 07:05 (%1)\n" + kCronNotice,
         "",
         1},
        {"listed", {"list"}, 0, "FIRMA24.P – vsak dan ob 07:05 (%1)\n", "", 1},
        {"a data set the root lacks",
         {"set", "--data-set", "NIČ.P", "--time", "03:00"},
         2,
         "",
         " ni podatkov NIČ.P.",
         1},
        {"a change refused",
         {"set", "--data-set", "FIRMA24.P", "--time", "08:00"},
         10,
         "",
         "Urnika ni bilo mogoče nastaviti",
         1,
         true},
        {"a removal refused",
         {"remove", "--data-set", "FIRMA24.P"},
         10,
         "",
         "Urnika ni bilo mogoče odstraniti",
         1,
         true},
        {"removed",
         {"remove", "--data-set", "FIRMA24.P"},
         0,
         "Urnik: podatki FIRMA24.P nimajo več urnika\n",
         "",
         0},
        {"listed empty", {"list"}, 0, "Noben podatek še nima urnika.\n", "", 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const QString before = table();
        if (s.refuse)
            writeText(scheduler + "/refuse", "");
        const Result r = run(QStringList{"--schedule"} + s.args);
        QFile::remove(scheduler + "/refuse");
        EXPECT_EQ(r.exitCode, s.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, QString(s.out).replace("%1", held)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(s.err))) << r.err.toStdString();
        EXPECT_EQ(scheduled().size(), size_t(s.schedules)) << table().toStdString();
        if (s.exitCode != 0)
            EXPECT_EQ(table(), before) << "a refused command changed the table";
        EXPECT_TRUE(table().startsWith(kOwnLines)) << table().toStdString();
    }
}

// The schedule runs the data set as the window's "Urnik" sets it: this program, --run with the
// root and the data set as the root lists them.
TEST_F(ScheduleCommand, TheScheduleRunsThisProgramOnTheDataSetAsListed)
{
    const Result r =
        run({"--schedule", "set", "--root", root, "--data-set", "firma24.p", "--time", "23:59"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::vector<tovo::TransferSchedule> found = scheduled();
    ASSERT_EQ(found.size(), 1u) << table().toStdString();
    EXPECT_EQ(found[0].root, root.toUpper());
    EXPECT_EQ(found[0].dataSet, "FIRMA24.P");
    EXPECT_EQ(found[0].time, QTime(23, 59));
    EXPECT_FALSE(found[0].workingDaysOnly);
    EXPECT_TRUE(table().contains(program + "tovo")) << table().toStdString();
}

// Without a root to schedule, or without any scheduler, nothing is set, and each says why.
TEST_F(ScheduleCommand, NoRootAndNoSchedulerAreTold)
{
    const Result noVerant = run({"--schedule", "list"}, false);
    EXPECT_EQ(noVerant.exitCode, 9) << noVerant.err.toStdString();
    EXPECT_TRUE(noVerant.err.contains("Environment spremenljivka VERANT ni definirana."));

    const Result noRoot = run({"--schedule", "list", "--root", tmp.path() + "/NI"});
    EXPECT_EQ(noRoot.exitCode, 2) << noRoot.err.toStdString();

    QFile::remove(scheduler + "/crontab");
    extraEnvironment["PATH"] = scheduler; // systemctl answers no, and there is no crontab
    const Result none = run({"--schedule", "set", "--data-set", "FIRMA24.P", "--time", "02:30"});
    EXPECT_EQ(none.exitCode, 10) << none.err.toStdString();
    EXPECT_EQ(none.err, "Na tem računalniku samodejnih prenosov ni mogoče nastaviti.\n");
    EXPECT_EQ(table(), kOwnLines);
}

} // namespace
