// The locks of one run: the work folder's beside it and the data set's in its folder, each
// refused while another holds it, waited for with a bound, and never taken through a link.

#include "platform/FileLock.h"
#include "tovo/app/RunLocks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using tovo::RunLocks;

// A work folder and a data set in a temporary tree of their own. tmp comes first because the two
// paths are built from it when the members are initialised.
struct Folders
{
    QTemporaryDir tmp;
    QString work = tmp.path() + "/prog/TEMP/";
    QString dataSet = tmp.path() + "/KARVEN/FIRMA24.P";

    Folders()
    {
        EXPECT_TRUE(QDir().mkpath(work));
        EXPECT_TRUE(QDir().mkpath(dataSet));
    }
};

// Plays the other run: takes the lock without waiting, and the caller holds it until the optional
// is reset or destroyed. If it cannot be taken, the failure is reported and the result is empty.
std::optional<platform::FileLock> hold(const QString& path)
{
    auto lock = platform::FileLock::take(path.toStdString(), milliseconds(0));
    EXPECT_TRUE(lock.ok()) << lock.status().message();
    if (!lock)
        return std::nullopt;
    // Moved out, so that the lock passes to the caller and does not end with the local result.
    return std::move(*lock);
}

TEST(RunLocks, TheLockFilesLieBesideTheWorkFolderAndInTheDataSet)
{
    Folders f;
    // The last "/" goes before ".lock" is added: "prog/TEMP/" gives "prog/TEMP.lock", beside the
    // folder.
    EXPECT_EQ(RunLocks::workFolderLockPath(f.work), f.tmp.path() + "/prog/TEMP.lock");
    EXPECT_EQ(RunLocks::dataSetLockPath(f.dataSet), f.dataSet + "/tovo.lock");
    // The data set as the list spells it reaches the folder as it is spelt on disk.
    EXPECT_EQ(RunLocks::dataSetLockPath(f.tmp.path() + "/KARVEN/firma24.p/"),
              f.dataSet + "/tovo.lock");
    auto locks = RunLocks::take(f.work, f.dataSet, milliseconds(0));
    ASSERT_TRUE(locks.ok()) << locks.status().message();
    EXPECT_TRUE(QFile::exists(f.tmp.path() + "/prog/TEMP.lock"));
    EXPECT_TRUE(QFile::exists(f.dataSet + "/tovo.lock"));
    EXPECT_TRUE(QDir(f.work).isEmpty()) << "nothing goes into the folder that is emptied";
}

TEST(RunLocks, AHeldLockIsBusyWithItsTextAndLeavesNoOtherLockBehind)
{
    struct Case
    {
        const char* name;
        bool holdWork;
        const char* told;
    };
    const Case cases[] = {
        {"the work folder", true, tovo::kWorkFolderBusyMessage},
        {"the data set", false, tovo::kDataSetBusyMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        // The test holds the lock in its own process, so the refusal has to work between two
        // holders in one process as well.
        std::optional<platform::FileLock> held =
            hold(c.holdWork ? RunLocks::workFolderLockPath(f.work)
                            : RunLocks::dataSetLockPath(f.dataSet));
        auto refused = RunLocks::take(f.work, f.dataSet, milliseconds(0));
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.status().isBusy());
        EXPECT_EQ(refused.status().message(), c.told);
        // The lock that was free is free again.
        held.reset();
        // The refused result is still in scope, so a lock kept in it would be found busy here.
        // Each optional is a temporary that ends with its statement and gives its lock back.
        EXPECT_TRUE(hold(RunLocks::workFolderLockPath(f.work)).has_value());
        EXPECT_TRUE(hold(RunLocks::dataSetLockPath(f.dataSet)).has_value());
    }
}

TEST(RunLocks, AWaitingRunIsToldAndTakesTheLockOnceItIsGivenBack)
{
    Folders f;
    std::optional<platform::FileLock> held = hold(RunLocks::dataSetLockPath(f.dataSet));
    QStringList told;
    // The other run ends the moment the waiting one says it waits.
    auto locks =
        RunLocks::take(f.work, f.dataSet, std::chrono::minutes(5), [&](const QString& line) {
            told.append(line);
            // Without this the call below would wait out its five minutes and be refused.
            held.reset();
        });
    EXPECT_TRUE(locks.ok()) << locks.status().message();
    // Told once, not at each new try for the lock.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Prenos teh podatkov že poteka")) << told[0].toStdString();
    // The bound is told in seconds: 5 minutes are 300 s.
    EXPECT_TRUE(told[0].endsWith("Čakam, da se konča (največ 300 s).")) << told[0].toStdString();

    // Without a wait nobody is told anything.
    told.clear();
    // The locks of the first call are still held by `locks`, so this one meets a busy lock at
    // once.
    auto again = RunLocks::take(f.work, f.dataSet, milliseconds(0),
                                [&](const QString& line) { told.append(line); });
    EXPECT_TRUE(again.status().isBusy());
    EXPECT_TRUE(told.isEmpty());
}

TEST(RunLocks, ALinkInTheLockFilesPlaceIsRefusedAndItsTargetStaysAsItWas)
{
    Folders f;
    const QString victim = f.tmp.path() + "/tuje.txt";
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("tuji podatki");
    file.close();
    ASSERT_EQ(::symlink(victim.toLocal8Bit().constData(),
                        RunLocks::dataSetLockPath(f.dataSet).toLocal8Bit().constData()),
              0);
    auto refused = RunLocks::take(f.work, f.dataSet, milliseconds(0));
    ASSERT_FALSE(refused.ok());
    // Not busy, since waiting would not make the link go away; busy is kept for a lock that
    // another holder gives back.
    EXPECT_FALSE(refused.status().isBusy());
    EXPECT_NE(refused.status().message().find("povezava"), std::string::npos)
        << refused.status().message();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opening the target for truncation or writing into it through the link would show as a
    // changed text.
    EXPECT_EQ(file.readAll(), "tuji podatki");
}

} // namespace
