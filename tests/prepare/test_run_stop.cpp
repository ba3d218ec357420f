// A run that the person stops: at the copying, the packing and the test of the archive the
// run ends at its next safe point, leaves neither work copies nor an archive, delivers
// nothing and says that it was stopped.

#include "ArchiveDoubles.h"
#include "support_transfer_run.h"

#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSession.h"
#include "tovo/prepare/ArchiveName.h"
#include "tovo/prepare/TransferRunner.h"
#include "tovo/prepare/ZipArchiveStep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tovo::RunOutcome;

// Asks to stop once the phase line first starts with `stopAt`; keeps every phase line.
class StoppingOperator final : public testsupport::RecordingRunOperator
{
public:
    // Left empty, it matches no phase line and the run goes through to its end; the second test
    // relies on that.
    QString stopAt;
    QStringList phases;
    // Stays set once raised, so each later question of the run gets the same answer; a new run
    // that is to go through needs a fresh operator.
    bool stopped = false;

    // Keeps the line before comparing it, so the line that raises the stop is in `phases` too.
    void setPhaseLine(const QString& line) override
    {
        phases << line;
        // Compares the start because a line goes on after the table's name with a count, such as
        // "(2 od 9)".
        if (!stopAt.isEmpty() && line.startsWith(stopAt))
            stopped = true;
    }
    bool cancelRequested() const override { return stopped; }
};

// An upload that the server confirms while the person asks to stop: too late to stop.
class StopDuringConfirmedUpload final : public tovo::Delivery
{
public:
    explicit StopDuringConfirmedUpload(StoppingOperator& op) : m_op(op) {}
    tovo::UploadOutcome upload(const QString&, const QString&, const QString&,
                               const QString&) override
    {
        // Raised inside the upload, before its answer is returned: the request is first visible
        // when the archive has already arrived.
        m_op.stopped = true;
        return archivetest::RecordingDelivery::confirmedUpload();
    }
    tovo::NotificationOutcome notify(const QString&, const QString&) override { return {{}, true}; }
    tovo::HandOverOutcome handOver(const QString&, const QString&) override { return {}; }

private:
    // Must be the operator that the runner asks, or the request would not reach the run; it must
    // also outlive this delivery.
    StoppingOperator& m_op;
};

// The ASSERT ends this helper alone, not the test that called it. Without the Text flag the "\r\n"
// of the INI text is written as it stands.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

QStringList filesIn(const QString& folder)
{
    // Hidden and system files count as well, so a leftover with a leading dot is found. A folder
    // that does not exist gives an empty list, the same as an empty folder.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class RunStopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        inst = runtest::makeInstallation(tmp.path());
        programFolder = tmp.path() + "/PROGRAM/";
        workFolder = programFolder + "TEMP/";
        QDir().mkpath(workFolder);
        // The session and the selection each carry the root and the data set; setting both from
        // `inst` keeps them in agreement.
        selection.root = session.root = inst.root;
        selection.dataSet = session.dataSet = inst.dataSet;
        selection.output = tmp.path() + "/OUT/PRENOS";
        // An upload that the double takes: a run that is not stopped delivers.
        writeText(inst.dataSetDir + "TOVO.INI",
                  "[Setup]\r\nKopiraj1=1\r\nFTP=1\r\nServis=KODA\r\nID=1\r\n");
    }

    tovo::RunResult runOnce() { return runWith(delivery); }

    // Builds a new step and runner for each run around the fixture's operator, session, settings
    // and selection. What those members recorded in one run is still there in the next, so a test
    // that runs more than once resets them itself.
    tovo::RunResult runWith(tovo::Delivery& through)
    {
        tovo::ZipArchiveStep step(op, through, []() -> platform::Result<QByteArray> {
            return QByteArray("Geslo-za-arhiv-1");
        });
        tovo::TransferRunner runner({programFolder, workFolder}, session, settings, selection, op,
                                    step);
        // A fixed day makes the run independent of the date on which the tests are run.
        runner.setToday([] { return QDate(2024, 5, 10); });
        return runner.run();
    }

    QString archive() const
    {
        return tovo::archivePath(selection.output, tovo::archiveName(inst.dataSet));
    }

    QTemporaryDir tmp;
    runtest::Installation inst;
    QString programFolder, workFolder;
    // Declared before `session`, which is constructed from it; members are initialised in the
    // order of their declaration.
    tovo::InstallSettings install = tovo::InstallSettings::fromValues({});
    tovo::TransferSession session{install};
    tovo::TransferSettings settings;
    tovo::FixedSelection selection;
    StoppingOperator op;
    archivetest::RecordingDelivery delivery;
};

TEST_F(RunStopTest, AStopAtEachPhaseLeavesNothingAndDeliversNothing)
{
    // POPA.DBF is copied first, so a stop at PERS.DBF already finds a finished work copy to clear
    // away. The last two phases come when all the tables are copied.
    for (const char* phase :
         {"Kopiranje: PERS.DBF", "Kopiranje: RACN.DBF", "Stiskanje", "Kontrola zapisa"}) {
        SCOPED_TRACE(phase);
        // Clears `stopped` and all the recorded lines of the previous phase; otherwise the next
        // run would be stopped from its first question.
        op = StoppingOperator();
        op.stopAt = QString::fromUtf8(phase);
        delivery.calls.clear();
        const tovo::RunResult result = runOnce();

        // Shows that the awaited phase line really appeared, so a reworded line is told apart from
        // a stop that was ignored.
        EXPECT_TRUE(op.stopped);
        EXPECT_EQ(result.outcome, RunOutcome::Cancelled);
        EXPECT_TRUE(result.failure.isCancelled());
        EXPECT_TRUE(delivery.calls.isEmpty()) << delivery.calls.join(u'\n').toStdString();
        EXPECT_TRUE(filesIn(workFolder).isEmpty()) << filesIn(workFolder).join(' ').toStdString();
        // Neither the archive nor a temporary file of libzip's beside it.
        EXPECT_TRUE(filesIn(selection.output).isEmpty())
            << filesIn(selection.output).join(' ').toStdString();
        EXPECT_EQ(op.messages, QStringList{"Prenos podatkov je prekinjen."});
        EXPECT_TRUE(op.errors.isEmpty());
        ASSERT_FALSE(op.lines.isEmpty());
        EXPECT_EQ(op.lines.last(), "Prenos podatkov je prekinjen.");
        // The idle look comes back: the phase line is cleared last.
        ASSERT_FALSE(op.phases.isEmpty());
        EXPECT_EQ(op.phases.last(), QString());
        EXPECT_TRUE(op.calls.endsWith("visible:0"));
    }
}

TEST_F(RunStopTest, ARunNotStoppedIsDeliveredAndItsPhaseLinesCountThePhases)
{
    const tovo::RunResult result = runOnce();
    EXPECT_EQ(result.outcome, RunOutcome::HandedOver);
    EXPECT_EQ(result.archive.outcome, tovo::ArchiveOutcome::Delivered);
    ASSERT_FALSE(delivery.calls.isEmpty());
    EXPECT_TRUE(delivery.calls.first().startsWith("upload:"));
    EXPECT_TRUE(QFile::exists(archive()));

    QStringList copying;
    for (const QString& line : op.phases)
        if (line.startsWith("Kopiranje: "))
            copying << line;
    ASSERT_FALSE(copying.isEmpty());
    // Every table's line counts one more of the same total.
    const qsizetype total = copying.size();
    // The total is the number of lines found: with three lines they must end in "(1 od 3)", "(2 od
    // 3)" and "(3 od 3)". A skipped or repeated number fails.
    for (qsizetype k = 0; k < total; ++k)
        EXPECT_TRUE(copying[k].endsWith(QStringLiteral("(%1 od %2)").arg(k + 1).arg(total)))
            << copying[k].toStdString();
    EXPECT_TRUE(copying.first().startsWith("Kopiranje: POPA.DBF"));
    // The packing counts up to all the tables' bytes.
    QStringList packing;
    for (const QString& line : op.phases)
        if (line.startsWith("Stiskanje: "))
            packing << line;
    ASSERT_FALSE(packing.isEmpty());
    // Takes all that follows " od ". The number before " od " has no unit, the one after it has: a
    // total of "12 X" expects "Stiskanje: 12 od 12 X", which is the packing at its end.
    const QString all = packing.last().section(" od ", 1);
    EXPECT_EQ(packing.last(), "Stiskanje: " + all.section(' ', 0, 0) + " od " + all);
    EXPECT_TRUE(std::any_of(op.phases.begin(), op.phases.end(),
                            [](const QString& l) { return l.startsWith("Kontrola zapisa: "); }));
}

TEST_F(RunStopTest, AStopAfterTheArchiveArrivedLeavesTheRunDeliveredAndSaysSo)
{
    StopDuringConfirmedUpload arriving(op);
    const tovo::RunResult result = runWith(arriving);
    // Proves that the upload was reached and the request was made; without it the checks below
    // would also hold for an ordinary run.
    EXPECT_TRUE(op.stopped);
    EXPECT_EQ(result.outcome, RunOutcome::HandedOver);
    EXPECT_EQ(result.archive.outcome, tovo::ArchiveOutcome::Delivered);
    EXPECT_TRUE(QFile::exists(archive()));
    EXPECT_TRUE(
        op.lines.contains("Prenosa ni bilo več mogoče prekiniti: arhiv je bil že dostavljen."));
    // The person is told one thing, that it was too late, and not also that the run was stopped.
    EXPECT_FALSE(op.messages.contains("Prenos podatkov je prekinjen."));
}

} // namespace
