// One run from the check of the settings file to the hand-over to packing.

#include "support_transfer_run.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/TransferSession.h"
#include "tovo/prepare/TransferRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace runtest;
using tovo::RunOutcome;

namespace {

// Creates the parent folders too, so a path such as sub/inner.dbf needs no preparation, and
// replaces an existing file. A failed assertion leaves this helper but not the test that called
// it.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TransferRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        inst = makeInstallation(tmp.path());
        programFolder = tmp.path() + "/PROGRAM/";
        workFolder = programFolder + "TEMP/";
        QDir().mkpath(workFolder);
        root = inst.root;
        dataSet = inst.dataSet;
        selection.root = inst.root;
        selection.dataSet = inst.dataSet;
        selection.output = tmp.path() + "/OUT/PRENOS";
        writeSettings("Kopiraj1=0\r\nAskDate=1\r\nDatumod=01.01.2024\r\nDoba=1\r\nZiro=1\r\n");
    }

    // Replaces the file as a whole, so keys from an earlier call are gone and take their defaults.
    // It writes to the first installation's data set, also when the selection points elsewhere.
    void writeSettings(const QByteArray& keys)
    {
        writeText(inst.dataSetDir + "TOVO.INI", "[Setup]\r\n" + keys);
    }

    // The run's outcome; the rest of what it returned stays in `result`.
    RunOutcome runOnce()
    {
        tovo::TransferRunner runner({programFolder, workFolder}, session, settings, selection, op,
                                    archive);
        runner.setToday([this] { return today; });
        result = runner.run();
        return result.outcome;
    }

    // Opens the file anew for each key, so it shows what the run has really stored on disk.
    QString iniValue(const char* key) const
    {
        return QString::fromStdString(
            platform::IniFile((programFolder + "tovo.ini").toStdString()).readString("Setup", key));
    }

    QTemporaryDir tmp;
    Installation inst;
    QString programFolder, workFolder;
    tovo::InstallSettings install = tovo::InstallSettings::fromValues({});
    tovo::TransferSession session{install};
    QString& root = session.root;
    QString& dataSet = session.dataSet;
    tovo::TransferSettings settings;
    tovo::TransferRun& run = session.run;
    tovo::FixedSelection selection;
    RecordingRunOperator op;
    RecordingArchiveStep archive;
    tovo::RunResult result;
    QDate today{2024, 5, 10};
};

TEST_F(TransferRunTest, NothingHappensWithoutASelectedDataSet)
{
    selection.dataSet.reset();
    EXPECT_EQ(runOnce(), RunOutcome::NoDataSet);
    EXPECT_EQ(op.calls, QStringList{"message:Izberite podatke za prenos."});
    EXPECT_FALSE(QFile::exists(programFolder + "tovo.ini"));
    EXPECT_EQ(archive.calls, 0);
}

TEST_F(TransferRunTest, MissingSettingsFileOpensTheSettingsFirst)
{
    QFile::remove(inst.dataSetDir + "TOVO.INI");
    // Cancelled: the run ends with its message and copies nothing.
    EXPECT_EQ(runOnce(), RunOutcome::NoSettingsFile);
    EXPECT_EQ(op.calls, (QStringList{"settings", "message:Ne najedem nastavitvene datoteke."}));
    EXPECT_TRUE(QDir(workFolder).isEmpty());

    // Confirmed: the run goes on with the values just stored.
    op = RecordingRunOperator();
    op.onOpenSettings = [this] { writeSettings("Kopiraj1=1\r\nRacn=0\r\n"); };
    EXPECT_EQ(runOnce(), RunOutcome::HandedOver);
    EXPECT_EQ(op.calls.first(), "settings");
    EXPECT_TRUE(settings.copyWhole);
    EXPECT_FALSE(archive.workFiles.contains("racn.dbf"));

    // Confirmed, but the file could not be written: the settings command has reported
    // that, and the run ends with it.
    QFile::remove(inst.dataSetDir + "TOVO.INI");
    op = RecordingRunOperator();
    op.settingsSaved = false;
    EXPECT_EQ(runOnce(), RunOutcome::SettingsNotSaved);
    EXPECT_EQ(op.calls, QStringList{"settings"});
    EXPECT_EQ(archive.calls, 1) << "only the confirmed run above reached packing";
}

// A TOVO.INI beyond the bound of a settings file ends the run with a message that names it;
// nothing is copied and nothing is written over it or into tovo.ini.
TEST_F(TransferRunTest, ASettingsFileTooLargeEndsTheRunAndIsLeftAsItIs)
{
    const QByteArray bytes =
        "[Setup]\r\nKopiraj1=1\r\n" + QByteArray(platform::kMaxIniFileBytes, '\n');
    writeText(inst.dataSetDir + "TOVO.INI", bytes);
    EXPECT_EQ(runOnce(), RunOutcome::Error);
    EXPECT_EQ(op.errors, QStringList{QString::fromStdString(platform::tooLargeMessage(
                             (inst.dataSetDir + "TOVO.INI").toStdString()))});
    EXPECT_EQ(result.failure.kind(), platform::Status::Kind::BadValue);
    EXPECT_EQ(archive.calls, 0);
    EXPECT_TRUE(QDir(workFolder).isEmpty());
    EXPECT_FALSE(QFile::exists(programFolder + "tovo.ini"));
    EXPECT_TRUE(fileBytes(inst.dataSetDir + "TOVO.INI") == bytes);
}

TEST_F(TransferRunTest, EndDateIsAskedOnlyForAFilteredRunThatAsks)
{
    const QDate chosen(2024, 3, 31);
    const struct
    {
        const char* keys;
        std::optional<QDate> answer;
        bool asked;
        QDate end;
    } cases[] = {
        {"Kopiraj1=0\r\nAskDate=1\r\n", chosen, true, chosen},
        {"Kopiraj1=0\r\nAskDate=1\r\n", std::nullopt, true, today}, // cancelled keeps today
        // Confirmed with an emptied field (no date): today as well.
        {"Kopiraj1=0\r\nAskDate=1\r\n", QDate(1899, 12, 30), true, today},
        {"Kopiraj1=0\r\nAskDate=0\r\n", chosen, false, today},
        {"Kopiraj1=1\r\nAskDate=1\r\n", chosen, false, today},
    };
    for (const auto& c : cases) {
        writeSettings(c.keys);
        op = RecordingRunOperator();
        if (c.answer) {
            op.endDateAnswer = *c.answer;
        }
        EXPECT_EQ(runOnce(), RunOutcome::HandedOver) << c.keys;
        const QString askCall = QString("ask:%1").arg(today.toString(Qt::ISODate));
        EXPECT_EQ(op.calls.contains(askCall), c.asked) << c.keys;
        EXPECT_EQ(run.endDate, c.end.toString("yyyyMMdd")) << c.keys;
        EXPECT_EQ(run.endDateText, c.end.toString("dd.MM.yyyy")) << c.keys;
    }
}

TEST_F(TransferRunTest, OutputFolderIsCreatedOrTheRunEndsWithItsMessage)
{
    writeText(tmp.path() + "/afile", "x");
    const struct
    {
        QString output;
        RunOutcome outcome;
        QStringList messages;
        QStringList errors;
    } cases[] = {
        {tmp.path() + "/new/deep/PRENOS", RunOutcome::HandedOver, {}, {}},
        {tmp.path() + "/afile/PRENOS",
         RunOutcome::OutputFolderMissing,
         {"Ne morem pisati v mapo " + tmp.path() + "/afile/PRENOS"},
         {}},
        {"", RunOutcome::Error, {}, {"Unable to create directory"}},
    };
    for (const auto& c : cases) {
        QFile::remove(programFolder + "tovo.ini");
        selection.output = c.output;
        settings.materials = false;
        op = RecordingRunOperator();
        EXPECT_EQ(runOnce(), c.outcome) << c.output.toStdString();
        EXPECT_EQ(op.messages, c.messages);
        EXPECT_EQ(op.errors, c.errors);
        EXPECT_TRUE(settings.materials) << "the settings are reloaded first";
        const bool wentOn = c.outcome == RunOutcome::HandedOver;
        if (!c.output.isEmpty()) {
            EXPECT_EQ(QDir(c.output).exists(), wentOn) << c.output.toStdString();
        }
        EXPECT_EQ(QFile::exists(programFolder + "tovo.ini"), wentOn);
    }
}

// A root in the form the window lists it: upper case, with its separator.
QString held(const QString& root)
{
    return QString::fromStdString(
        platform::upperForMatch(platform::addBackslash(root.toStdString())));
}

TEST_F(TransferRunTest, ChoiceIsStoredInTheProgramSettings)
{
    writeText(programFolder + "tovo.ini",
              "[Setup]\r\nSkupno=OLD\r\nUserdir=OLD\r\n[Other]\r\nk=v\r\n");
    // The settings file is found through the old choice; the run takes the selection afresh.
    const Installation other = makeInstallation(tmp.path() + "/second", "DRUGA24.P");
    selection.root = other.root;
    selection.dataSet = other.dataSet;
    EXPECT_EQ(runOnce(), RunOutcome::HandedOver);
    // Roots are held in upper case, as the window lists them.
    EXPECT_EQ(iniValue("Skupno"), held(other.root));
    EXPECT_EQ(iniValue("Userdir"), other.dataSet);
    EXPECT_EQ(root, held(other.root));
    EXPECT_EQ(dataSet, other.dataSet);
    EXPECT_EQ(
        platform::IniFile((programFolder + "tovo.ini").toStdString()).readString("Other", "k"),
        "v");
    EXPECT_EQ(archive.job.dataSet, other.dataSet);
    EXPECT_EQ(fileBytes(workFolder + "popa.dbf"), fileBytes(other.table("POPA.DBF")));
}

// A root typed without its separator, in any case, is taken in the form the listing gives it:
// the tables are found under it and tovo.ini keeps that form for the next start.
TEST_F(TransferRunTest, ATypedRootIsTakenAsTheListingHoldsIt)
{
    for (const QString& typed : {inst.root.chopped(1), inst.root.chopped(1).toLower()}) {
        SCOPED_TRACE(typed.toStdString());
        QFile::remove(programFolder + "tovo.ini");
        selection.root = typed;
        EXPECT_EQ(runOnce(), RunOutcome::HandedOver);
        EXPECT_EQ(op.errors, QStringList());
        EXPECT_EQ(iniValue("Skupno"), held(inst.root));
        EXPECT_EQ(root, held(inst.root));
        EXPECT_EQ(fileBytes(workFolder + "popa.dbf"), fileBytes(inst.table("POPA.DBF")));
    }
}

TEST_F(TransferRunTest, ProgressListAndHandOverOfACompleteRun)
{
    op.endDateAnswer = QDate(2024, 3, 31);
    EXPECT_EQ(runOnce(), RunOutcome::HandedOver);
    // A filtered copy reports every percentage from 0 to 100 once: one dot for each of the
    // 21 multiples of 5. Whole copies add no dots.
    const QString dots(21, '.');
    EXPECT_EQ(op.lines,
              (QStringList{"Prepis podatkov v delovno mapo", "", "POPA.DBF", "PERS.DBF", "VSTR.DBF",
                           "ORGE.DBF", "MATE.DBF", "RACN.DBF" + dots, "RACP.DBF" + dots,
                           "GOTG.DBF" + dots, "GOTP.DBF" + dots, "STRO.DBF" + dots,
                           "PTNL.DBF" + dots, "PRAC.DBF" + dots, "PRAP.DBF" + dots,
                           "KNZR.DBF" + dots, "", "Stiskanje podatkov", ""}));
    EXPECT_LT(op.calls.indexOf("clear"), op.calls.indexOf("visible:1"));
    EXPECT_LT(op.calls.indexOf("visible:1"),
              op.calls.indexOf("line:Prepis podatkov v delovno mapo"));
    // Packing was handed the run's last events; then the window got its idle look back.
    EXPECT_EQ(op.calls.mid(op.calls.size() - 4),
              (QStringList{"events", "barVisible:1:0", "barVisible:2:0", "visible:0"}));
    EXPECT_TRUE(op.messages.isEmpty());

    ASSERT_EQ(archive.calls, 1);
    EXPECT_EQ(archive.job.workFolder, workFolder);
    EXPECT_EQ(archive.job.outputFolder, selection.output);
    EXPECT_EQ(archive.job.dataSet, inst.dataSet);
    EXPECT_EQ(archive.job.settings, &settings);
    EXPECT_EQ(archive.job.run, &run);
    EXPECT_EQ(archive.workFiles.size(), 15);
    EXPECT_EQ(archive.tablesToPack, archive.workFiles.size());
    EXPECT_EQ(run.taxNumber, "12345678");
    EXPECT_EQ(readWithDbfread(workFolder + "racn.dbf"),
              (QStringList{"2|20240101", "3|20240215", "4|20240331"}));
}

TEST_F(TransferRunTest, LeftoversOfAnEarlierRunAreGoneBeforeCopying)
{
    // Invoices are off, so this run does not write racn.dbf itself; if the leftover were not
    // cleared, it would reach packing.
    writeSettings("Kopiraj1=1\r\nRacn=0\r\nStro=0\r\nZiro=0\r\n");
    writeText(workFolder + "old.txt", "x");
    writeText(workFolder + ".hidden", "x");
    writeText(workFolder + "racn.dbf", "garbage of an earlier run");
    writeText(workFolder + "sub/inner.dbf", "x");
    EXPECT_EQ(runOnce(), RunOutcome::HandedOver);
    EXPECT_EQ(archive.workFiles, (QStringList{"mate.dbf", "orge.dbf", "pers.dbf", "popa.dbf",
                                              "ptnl.dbf", "vstr.dbf"}));
    EXPECT_FALSE(QDir(workFolder + "sub").exists());
    EXPECT_EQ(archive.tablesToPack, 6);
}

TEST_F(TransferRunTest, MaterialsAndCommonSettingsAreCopiedWhateverTheFileSays)
{
    // The load for a run sets both fields to true whatever these keys say, so the zeros have no
    // effect on copying.
    writeSettings("Kopiraj1=1\r\nMate=0\r\nVstr=0\r\n");
    EXPECT_EQ(runOnce(), RunOutcome::HandedOver);
    EXPECT_TRUE(archive.workFiles.contains("mate.dbf"));
    EXPECT_TRUE(archive.workFiles.contains("vstr.dbf"));
}

// Every way out of a run that showed its progress list gives the window its idle look back:
// the bars hidden and the data sets uncovered, after the last word the clerk was told.
TEST_F(TransferRunTest, ErrorsEndTheRunThroughTheErrorReportAndTheIdleLook)
{
    const QStringList idleLook{"barVisible:1:0", "barVisible:2:0", "visible:0"};
    // An engine error ends the run before packing, with its kind kept for the exit code.
    QFile::remove(inst.table("RACN.DBF"));
    EXPECT_EQ(runOnce(), RunOutcome::Error);
    ASSERT_EQ(op.errors.size(), 1);
    EXPECT_TRUE(op.errors[0].contains("RACN.DBF")) << op.errors[0].toStdString();
    EXPECT_FALSE(result.failure.ok());
    EXPECT_FALSE(result.reachedArchiveStep);
    EXPECT_EQ(archive.calls, 0);
    EXPECT_EQ(op.calls.mid(op.calls.size() - 3), idleLook);
    EXPECT_GT(op.calls.indexOf("visible:0"), op.calls.indexOf("error:" + op.errors[0]));

    // An error of packing or delivery as well, with what the step achieved before it.
    writeSettings("Kopiraj1=1\r\n");
    op = RecordingRunOperator();
    archive.result.error = platform::Status::network("archive failed");
    archive.result.delivery.tries = 2;
    EXPECT_EQ(runOnce(), RunOutcome::Error);
    EXPECT_EQ(op.errors, QStringList{"archive failed"});
    EXPECT_TRUE(result.reachedArchiveStep);
    EXPECT_EQ(result.failure.kind(), platform::Status::Kind::Network);
    EXPECT_EQ(result.archive.delivery.tries, 2);
    EXPECT_EQ(op.calls.mid(op.calls.size() - 3), idleLook);

    // A run that ends before its progress list is shown changes nothing on screen.
    selection.dataSet.reset();
    op = RecordingRunOperator();
    EXPECT_EQ(runOnce(), RunOutcome::NoDataSet);
    EXPECT_FALSE(op.calls.contains("visible:0"));
}

// What is handed to packing is what was copied: a table with memo fields goes with its memo
// file, and the count of files to pack counts both; a table shorter than its header says
// ends the run before anything is packed.
TEST_F(TransferRunTest, PackingGetsTheCopiedTablesWithTheirMemoFilesAndNoDamagedOne)
{
    const QByteArray dated = "Kopiraj1=0\r\nAskDate=0\r\nDatumod=01.01.2024\r\n";
    const QByteArray whole = "Kopiraj1=1\r\n";
    const struct
    {
        const char* what;
        QByteArray settings;
        bool damaged;
    } cases[] = {
        {"dated copy of a memo table", dated, false},
        {"whole copy of a memo table", whole, false},
        {"dated copy of a table cut short", dated, true},
        {"whole copy of a table cut short", whole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeInstallation(tmp.path());
        writeMemoTable(inst.table("RACN.DBF"), "RACNDATU", MemoFormat::Dbase,
                       inst.dataSetDir + "RACN.DBT");
        if (c.damaged) {
            QFile f(inst.table("RACN.DBF"));
            ASSERT_TRUE(f.resize(f.size() - 5));
        }
        writeSettings(c.settings);
        op = RecordingRunOperator();
        archive = RecordingArchiveStep();
        const RunOutcome outcome = runOnce();
        if (c.damaged) {
            EXPECT_EQ(outcome, RunOutcome::Error);
            EXPECT_EQ(op.errors,
                      QStringList{"Tabela RACN.DBF je poškodovana: datoteka je krajša, kot pove "
                                  "njena glava. Popravite jo v programu KARVEN in ponovite "
                                  "prenos."});
            EXPECT_EQ(archive.calls, 0);
            continue;
        }
        EXPECT_EQ(outcome, RunOutcome::HandedOver);
        ASSERT_EQ(archive.calls, 1);
        EXPECT_TRUE(archive.workFiles.contains("racn.dbf") &&
                    archive.workFiles.contains("racn.dbt"))
            << archive.workFiles.join(',').toStdString();
        // Every table copied, and one memo file.
        EXPECT_EQ(archive.workFiles.size(), qsizetype(result.tables.size()) + 1);
        EXPECT_EQ(archive.tablesToPack, archive.workFiles.size());
        for (const tovo::CopiedTable& t : result.tables)
            EXPECT_EQ(t.memoFile, t.name == "racn.dbf" ? QString("racn.dbt") : QString())
                << t.name.toStdString();
        // Up to today (10.05.2024) in the dated copy.
        EXPECT_EQ(readWithDbfread(workFolder + "racn.dbf", true).size(),
                  c.settings == dated ? 4 : 6);
    }
}

} // namespace
