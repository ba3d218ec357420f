// `tovo --run` beside another run of the same data set or work folder, and beside links that
// someone planted where the run writes: the built program, with the locks held by the test
// itself, so that nothing depends on which process comes first.

#include "command_fixture.h"
#include "platform/FileLock.h"
#include "tovo/app/RunLocks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <optional>
#include <unistd.h>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kDelivers;
using headlesstest::Result;
using headlesstest::writeText;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

platform::FileLock hold(const QString& path)
{
    auto lock = platform::FileLock::take(path.toStdString(), std::chrono::milliseconds(0));
    EXPECT_TRUE(lock.ok()) << lock.status().message();
    return std::move(*lock);
}

QString dataSetLock(const QString& root, const QString& dataSet)
{
    return tovo::RunLocks::dataSetLockPath(root + dataSet);
}

// A second run of a held work folder or data set does nothing, says why in Slovenian and
// ends with 7; the report tells of it, the history does not, and the work folder of the run
// that holds it is left alone.
TEST_F(HeadlessRun, ARunOfAHeldDataSetOrWorkFolderIsToldAndEndsWithSeven)
{
    writeSettings("FIRMA24.P", kDelivers);
    struct Case
    {
        const char* name;
        QString lockFile;
        const char* told;
    };
    const Case cases[] = {
        {"the data set", dataSetLock(root, "FIRMA24.P"), tovo::kDataSetBusyMessage},
        {"the work folder", program + "TEMP.lock", tovo::kWorkFolderBusyMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(program + "TEMP/racn.dbf", "delo drugega prenosa");
        const platform::FileLock held = hold(c.lockFile);
        const QString report = tmp.path() + "/report.json";
        QFile::remove(report);
        const Result r =
            run({"--run", "--data-set", "FIRMA24.P", "--lock-wait", "0", "--report", report});
        EXPECT_EQ(r.exitCode, 7) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.told))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Prepis podatkov v delovno mapo")) << r.out.toStdString();
        EXPECT_EQ(readAll(program + "TEMP/racn.dbf"), "delo drugega prenosa");
        EXPECT_FALSE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP"));
        EXPECT_FALSE(QFile::exists(root + "FIRMA24.P/ZGODOVINA.JSONL"));
        const QJsonObject record = QJsonDocument::fromJson(readAll(report)).object();
        EXPECT_EQ(record["exitCode"].toInt(), 7) << readAll(report).constData();
    }
}

// With --lock-wait the run says that it waits and goes on as soon as the other run lets go.
TEST_F(HeadlessRun, AWaitingRunGoesOnWhenTheOtherRunLetsGo)
{
    writeSettings("FIRMA24.P", kDelivers);
    struct Case
    {
        const char* name;
        QString lockFile;
    };
    const Case cases[] = {
        {"the data set", dataSetLock(root, "FIRMA24.P")},
        {"the work folder", program + "TEMP.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root + "PRENOS/FIRMA24P.ZIP");
        std::optional<platform::FileLock> held = hold(c.lockFile);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program + "tovo", {"--run", "--data-set", "FIRMA24.P", "--lock-wait", "300"});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray err;
        while (!err.contains("Čakam, da se konča") && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            err += p.readAllStandardError();
        }
        ASSERT_TRUE(err.contains("Čakam, da se konča")) << err.constData();
        EXPECT_FALSE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP")) << "nothing before the turn";
        held.reset();
        ASSERT_TRUE(p.waitForFinished(300000));
        err += p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 0) << err.constData();
        EXPECT_TRUE(err.contains("Prepis podatkov je uspešno končan.")) << err.constData();
        EXPECT_TRUE(QFile::exists(root + "PRENOS/FIRMA24P.ZIP"));
    }
}

// The work copies go with the run, delivered or not; the archive keeps them encrypted.
TEST_F(HeadlessRun, TheWorkFolderIsEmptyAfterEveryRun)
{
    struct Case
    {
        const char* name;
        QByteArray settings;
        int exitCode;
    };
    const Case cases[] = {
        {"delivered", kDelivers, 0},
        {"not delivered", headlesstest::kDeliversNothing, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings("FIRMA24.P", c.settings);
        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("RACN.DBF"))
            << "the tables were copied: " << r.out.toStdString();
        EXPECT_TRUE(QDir(program + "TEMP").exists());
        EXPECT_EQ(
            QDir(program + "TEMP")
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
    }
}

// A link planted where the run writes leads nowhere: what it points to keeps every byte. The
// run either removes the link itself and writes a real file, or refuses with a message.
TEST_F(HeadlessRun, NothingIsWrittenThroughAPlantedLink)
{
    writeSettings("FIRMA24.P", kDelivers);
    // One good run first, so that every place the run writes exists as a real file.
    ASSERT_EQ(run({"--run", "--data-set", "FIRMA24.P"}).exitCode, 0);
    const QString victimFolder = tmp.path() + "/victim/";
    struct Case
    {
        const char* name;
        QString place; // where the link is planted
        bool linksAFolder;
        int exitCode;
        const char* told; // on standard error; empty: nothing in particular
    };
    const Case cases[] = {
        {"the work folder itself", program + "TEMP", true, 0, ""},
        {"a work file", program + "TEMP/racn.dbf", false, 0, ""},
        {"tovo.ini", program + "tovo.ini", false, 1, "Unable to write to"},
        {"the history", root + "FIRMA24.P/ZGODOVINA.JSONL", false, 0,
         "ni bilo mogoče dodati v zgodovino"},
        {"the archive", root + "PRENOS/FIRMA24P.ZIP", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(victimFolder).removeRecursively();
        writeText(victimFolder + "tuje.dbf", "tuji podatki");
        const QString target = c.linksAFolder ? victimFolder : victimFolder + "tuje.dbf";
        if (QFileInfo(c.place).isDir())
            QDir(c.place).removeRecursively();
        else
            QFile::remove(c.place);
        ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), c.place.toLocal8Bit().constData()),
                  0);

        const Result r = run({"--run", "--data-set", "FIRMA24.P"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.told))) << r.err.toStdString();
        EXPECT_EQ(
            QDir(victimFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"tuje.dbf"}));
        EXPECT_EQ(readAll(victimFolder + "tuje.dbf"), "tuji podatki");
        // Put back a real file or folder for the next case.
        if (QFileInfo(c.place).isSymLink())
            QFile::remove(c.place);
        if (c.linksAFolder)
            QDir().mkpath(c.place);
    }
}

} // namespace
