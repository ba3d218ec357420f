// Which tables a run copies, from where, in which order and with which records.

#include "support_transfer_run.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "tovo/core/DateValue.h"
#include "tovo/prepare/TableExtraction.h"
#include "xbase/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace runtest;
using tovo::CopyJob;
using tovo::ResolvedTables;

namespace {

// A file that cannot be opened gives the same empty bytes as an empty file, so a comparison of two
// missing files would succeed.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Changes a file's bytes in place.
void editFile(const QString& path, const std::function<void(QByteArray&)>& edit)
{
    // Reads everything and closes before opening again to write; Truncate makes sure that a
    // shortened content leaves no old tail behind.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray bytes = f.readAll();
    f.close();
    edit(bytes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The record count in a table's header moved by `more`.
void addToRecordCount(QByteArray& table, int more)
{
    // The count stands in bytes 4 to 7, lowest byte first. The cast to quint8 keeps a byte above
    // 127 from becoming negative: 0xC8 must count as 200. Seven records and 500 more give 507,
    // written as FB 01 00 00.
    const quint32 count = quint32(quint8(table[4])) | quint32(quint8(table[5])) << 8 |
                          quint32(quint8(table[6])) << 16 | quint32(quint8(table[7])) << 24;
    const quint32 changed = count + static_cast<quint32>(more);
    for (int i = 0; i < 4; ++i) {
        table[4 + i] = static_cast<char>((changed >> (8 * i)) & 0xff);
    }
}

// A recording operator that does something to the installation when a progress line
// appears: the copying of that table is about to begin.
class ActingOperator : public RecordingRunOperator
{
public:
    // Compared with the whole line, so it is the bare table name, without progress dots.
    QString onLine;
    std::function<void()> act;

    // The line is recorded before `act` runs, and `act` runs inside the call: the copying goes on
    // only when the change to the installation is done.
    void addProgressLine(const QString& line) override
    {
        RecordingRunOperator::addProgressLine(line);
        if (line == onLine && act) {
            act();
        }
    }
};

// Looks for the lower-case name of the work copy and gives null when there is none. The pointer
// leads into the vector, so it is valid until the next copy() replaces `copied`.
const tovo::CopiedTable* findCopied(const std::vector<tovo::CopiedTable>& tables, const char* name)
{
    for (const tovo::CopiedTable& t : tables) {
        if (t.name == QLatin1String(name)) {
            return &t;
        }
    }
    return nullptr;
}

// Turns "RACN.DBF..." into "RACN.DBF", so that the order of the lines can be compared whatever the
// number of dots. Works on its own copy; the operator's lines stay as they were.
QStringList withoutDots(QStringList lines)
{
    for (QString& line : lines) {
        while (line.endsWith(QLatin1Char('.')) && !line.endsWith(QLatin1String(".DBF"))) {
            line.chop(1);
        }
    }
    return lines;
}

// Each test starts from a fresh installation with a dated copying of the first quarter of 2024,
// changes files or settings as it needs, and calls copy(). The results are then read from the work
// folder, `copied`, `run` and the operator's lines.
class TableExtraction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        inst = makeInstallation(tmp.path());
        // Keeps its closing slash, because the tests make paths by adding the file name directly.
        work = tmp.path() + QStringLiteral("/TEMP/");
        QDir().mkpath(work);
        settings.invoices = settings.costs = settings.travelOrders = settings.deliveryNotes = true;
        settings.bankAccounts = settings.materials = settings.commonSettings = true;
        settings.copyWhole = false;
        // Differs from the number in the firm record, so a test can tell which of the two was
        // used.
        settings.taxNumber = QStringLiteral("DS-NUMBER");
        settings.startDate = QDate(2024, 1, 1);
        // The end of the range is text in the form yyyymmdd and belongs to the run, while the
        // start is a date in the settings.
        run.endDate = QStringLiteral("20240331");
    }

    // The outcome of the copying; the tables copied are kept in `copied`.
    platform::Status copy()
    {
        // Resolved anew at each call, so tables that a test has just moved or removed are looked
        // for where they are now.
        const ResolvedTables tables = tovo::resolveTablePaths(inst.root, inst.dataSet);
        auto result = tovo::copyTables(
            tables, CopyJob{work, &settings, &run, otherOperator ? otherOperator : &op, copyFile});
        // A failed copying empties the list, so no test can take the tables of an earlier call for
        // those of this one.
        copied = result ? *result : std::vector<tovo::CopiedTable>();
        return result ? platform::Status() : result.status();
    }

    bool inWork(const char* name) const { return QFile::exists(work + QLatin1String(name)); }

    QTemporaryDir tmp;
    Installation inst;
    QString work;
    tovo::TransferSettings settings;
    // Goes into the copying and comes back changed: the tax number and the company name are
    // written to it.
    tovo::TransferRun run;
    RecordingRunOperator op;
    // The operator that the copying talks to, when a test needs another than `op`.
    RecordingRunOperator* otherOperator = nullptr;
    // How files are copied whole, when a test needs another way than the system's.
    std::function<platform::Status(const std::string&, const std::string&)> copyFile;
    std::vector<tovo::CopiedTable> copied;
};

// dtos gives a date as yyyymmdd, so comparing texts compares dates; an empty date gives blanks,
// which sort before any digit and fall out of the range. The spacing is part of the expected text:
// RACN.DBF has no spaces around ">=", the others do. GOTG.DBF and GOTP.DBF are filtered by the
// fields named racndatu and racpdatu, and a table without a date filter gives an empty expression.
TEST(DateFilter, ExpressionsKeepTheirLiteralsExactly)
{
    const struct
    {
        const char* table;
        const char* expected;
    } cases[] = {
        {"RACN.DBF", R"(dtos(racndatu)>="20240101".and.dtos(racndatu)<="20240331")"},
        {"RACP.DBF", R"(dtos(racpdatu) >= "20240101".and.dtos(racpdatu)<="20240331")"},
        {"GOTG.DBF", R"(dtos(racndatu) >= "20240101".and.dtos(racndatu)<="20240331")"},
        {"GOTP.DBF", R"(dtos(racpdatu) >= "20240101".and.dtos(racpdatu)<="20240331")"},
        {"STRO.DBF", R"(dtos(strodatd) >= "20240101".and.dtos(strodatd)<="20240331")"},
        {"PTNL.DBF", R"(dtos(ptnldtrz) >= "20240101".and.dtos(ptnldtrz)<="20240331")"},
        {"PRAC.DBF", R"(dtos(pracdatu) >= "20240101".and.dtos(pracdatu)<="20240331")"},
        {"PRAP.DBF", R"(dtos(prapdatu) >= "20240101".and.dtos(prapdatu)<="20240331")"},
        {"KNZR.DBF", R"(dtos(knzrdati) >= "20240101".and.dtos(knzrdati)<="20240331")"},
        {"POPA.DBF", ""},
        {"PTXT.DBF", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::dateFilterExpression(QLatin1String(c.table), "20240101", "20240331")
                      .toStdString(),
                  c.expected)
            << c.table;
    }
}

// Reads only the order of the catalogue and clears no folder itself. A table added to the
// catalogue or moved in it changes this list.
TEST(DateFilter, WorkFolderIsClearedInTheFixedOrder)
{
    QStringList names;
    for (const auto& entry : tovo::tableCatalogue()) {
        names << QLatin1String(entry.workFile);
    }
    EXPECT_EQ(names.join(','), "popa.dbf,pers.dbf,racn.dbf,racp.dbf,prac.dbf,prap.dbf,gotg.dbf,"
                               "gotp.dbf,mate.dbf,ptxt.dbf,stro.dbf,ptnl.dbf,knzr.dbf,vstr.dbf,"
                               "orge.dbf");
}

// Zero counts as a multiple of five. Of 5, 6, 10, 11, 99 and 100 three give a dot: 5, 10 and 100.
// Steps that were jumped over are not made up for, so 25, 50 and 75 give three dots and not
// fifteen.
TEST(ProgressDots, OneDotPerMultipleOfFive)
{
    const struct
    {
        std::vector<int> reported;
        int dots;
    } cases[] = {
        {{}, 0}, {{1, 2, 3, 4}, 0}, {{0}, 1}, {{5, 6, 10, 11, 99, 100}, 3}, {{25, 50, 75}, 3},
    };
    for (const auto& c : cases) {
        RecordingRunOperator op;
        // The dots are added to the last line, so a line has to be there first.
        op.addProgressLine("RACN.DBF");
        auto dots = tovo::progressDots(op);
        for (int p : c.reported) {
            dots(p);
        }
        EXPECT_EQ(op.lines.last(), "RACN.DBF" + QString(c.dots, QLatin1Char('.')));
        // Each dot lets the operator handle its events once; a value that gives no dot causes no
        // such call.
        EXPECT_EQ(op.calls.count("events"), c.dots);
    }
}

// The first text is filled with blanks up to the width and the second follows; a text that is
// already as long or longer is not cut. "Račun Žiro" has 10 characters but 12 bytes in UTF-8:
// counting characters gives 35 blanks, counting bytes would give 33 and shift what follows.
TEST(OwnAccountText, PaddedInCharactersOfTheEightBitText)
{
    const struct
    {
        QString value;
        int width;
        QString expected;
    } cases[] = {
        {"SI56012345", 45, "SI56012345" + QString(35, ' ') + "BANKA"},
        {"", 45, QString(45, ' ') + "BANKA"},
        {QString(45, 'x'), 45, QString(45, 'x') + "BANKA"},
        {QString(50, 'y'), 45, QString(50, 'y') + "BANKA"},
        {QString::fromUtf8("Račun Žiro"), 45,
         QString::fromUtf8("Račun Žiro") + QString(35, ' ') + "BANKA"},
        {"RAC3", 66, "RAC3" + QString(62, ' ') + "BANKA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tovo::padOwnAccountText(c.value, c.width, "BANKA"), c.expected)
            << c.value.toStdString();
    }
}

TEST_F(TableExtraction, TablesComeFromTheDataSetFolderFirstThenTheRoot)
{
    // RACN only in the root, RACP in both (different content), PTNL nowhere.
    QFile::rename(inst.table("RACN.DBF"), inst.root + "RACN.DBF");
    // Other content than the data set's RACP.DBF, here a table without records, so the comparison
    // of bytes below shows which of the two was copied.
    writeDbf(inst.root + "RACP.DBF", datedFields("RACPDATU"), {});
    QFile::remove(inst.table("PTNL.DBF"));
    const ResolvedTables t = tovo::resolveTablePaths(inst.root, inst.dataSet);
    EXPECT_EQ(t.path("RACN.DBF"), inst.root + "RACN.DBF");
    EXPECT_EQ(t.path("RACP.DBF"), inst.table("RACP.DBF"));
    // A table found in neither folder still gets a path, the one in the root; a path is therefore
    // no proof that the file exists.
    EXPECT_EQ(t.path("PTNL.DBF"), inst.root + "PTNL.DBF");
    EXPECT_EQ(t.folder("KNZR.DBF"), inst.dataSetDir);
    EXPECT_FALSE(t.has("PTXT.DBF"));

    // A whole copy keeps the bytes as they are, so it can be compared with its source. It also
    // passes over the absent PTNL.DBF without an error.
    settings.copyWhole = true;
    ASSERT_TRUE(copy());
    EXPECT_EQ(fileBytes(work + "racn.dbf"), fileBytes(inst.root + "RACN.DBF"));
    EXPECT_EQ(fileBytes(work + "racp.dbf"), fileBytes(inst.table("RACP.DBF")));
    EXPECT_FALSE(inWork("ptnl.dbf"));
    EXPECT_TRUE(op.lines.contains("PTNL.DBF")); // the line comes before the silent copy
}

// The first five tables come in the same order in both modes. After them KNZR.DBF stands before
// PRAC.DBF in a whole copying and last in a dated one. The two removed tables get neither a line
// nor a file.
TEST_F(TableExtraction, ProgressLinesComeInTheOrderOfTheMode)
{
    QFile::remove(inst.table("GOTG.DBF"));
    QFile::remove(inst.table("GOTP.DBF"));
    const QStringList common{"POPA.DBF", "PERS.DBF", "VSTR.DBF", "ORGE.DBF", "MATE.DBF"};
    const struct
    {
        bool kopiraj1;
        QStringList dated;
    } cases[] = {
        {false,
         {"RACN.DBF", "RACP.DBF", "STRO.DBF", "PTNL.DBF", "PRAC.DBF", "PRAP.DBF", "KNZR.DBF"}},
        {true,
         {"RACN.DBF", "RACP.DBF", "STRO.DBF", "PTNL.DBF", "KNZR.DBF", "PRAC.DBF", "PRAP.DBF"}},
    };
    for (const auto& c : cases) {
        settings.copyWhole = c.kopiraj1;
        // Without a new operator the lines of the first mode would stand before those of the
        // second.
        op = RecordingRunOperator();
        ASSERT_TRUE(copy()) << c.kopiraj1;
        // The dots are taken off because the dated tables gain them while they are copied; only
        // the names and their order are compared here.
        EXPECT_EQ(withoutDots(op.lines), common + c.dated) << "Kopiraj1 " << c.kopiraj1;
        for (const QString& line : op.lines.mid(0, common.size())) {
            EXPECT_TRUE(line.endsWith(".DBF"))
                << "whole copies have no dots: " << line.toStdString();
        }
        EXPECT_FALSE(inWork("gotg.dbf"));
        EXPECT_FALSE(inWork("gotp.dbf"));
        EXPECT_TRUE(inWork("racn.dbf") && inWork("racp.dbf"));
    }
}

// Five tables are copied whatever the groups: MATE, ORGE, PERS, POPA and VSTR. The invoices bring
// RACN, RACP, GOTG and GOTP, the delivery notes PRAC and PRAP. PTXT is made when the costs or the
// bank accounts are chosen, KNZR is copied for the bank accounts alone.
TEST_F(TableExtraction, GroupsSelectTheirTablesAndGotTablesFollowRacn)
{
    const struct
    {
        bool racn, stro, ptnl, doba, ziro;
        QStringList expectedFiles;
    } cases[] = {
        {true,
         false,
         false,
         false,
         false,
         {"gotg.dbf", "gotp.dbf", "mate.dbf", "orge.dbf", "pers.dbf", "popa.dbf", "racn.dbf",
          "racp.dbf", "vstr.dbf"}},
        // Stro without Ziro: the bank-account texts are made, KNZR is not copied.
        {false,
         true,
         false,
         false,
         false,
         {"mate.dbf", "orge.dbf", "pers.dbf", "popa.dbf", "ptxt.dbf", "stro.dbf", "vstr.dbf"}},
        {false,
         false,
         true,
         true,
         true,
         {"knzr.dbf", "mate.dbf", "orge.dbf", "pers.dbf", "popa.dbf", "prac.dbf", "prap.dbf",
          "ptnl.dbf", "ptxt.dbf", "vstr.dbf"}},
    };
    for (bool kopiraj1 : {true, false}) {
        for (const auto& c : cases) {
            // The whole content of the folder is compared, so files left by the previous case
            // would count as copied.
            QDir(work).removeRecursively();
            QDir().mkpath(work);
            settings.copyWhole = kopiraj1;
            settings.invoices = c.racn;
            settings.costs = c.stro;
            settings.travelOrders = c.ptnl;
            settings.deliveryNotes = c.doba;
            settings.bankAccounts = c.ziro;
            ASSERT_TRUE(copy());
            EXPECT_EQ(QDir(work).entryList(QDir::Files, QDir::Name), c.expectedFiles)
                << "Kopiraj1 " << kopiraj1;
        }
    }
}

// Both values of the setting give the same result: no line, no file, no message and no failure.
TEST_F(TableExtraction, AbsentOrgeIsSkippedWhateverTheSetting)
{
    QFile::remove(inst.table("ORGE.DBF"));
    for (bool orge : {true, false}) {
        settings.costCentres = orge;
        op = RecordingRunOperator();
        ASSERT_TRUE(copy());
        EXPECT_FALSE(op.lines.contains("ORGE.DBF"));
        EXPECT_FALSE(inWork("orge.dbf"));
        EXPECT_TRUE(op.messages.isEmpty());
    }
}

TEST_F(TableExtraction, AbsentRacnStopsOnlyAFilteredRun)
{
    QFile::remove(inst.table("RACN.DBF"));
    settings.copyWhole = true;
    ASSERT_TRUE(copy());
    EXPECT_FALSE(inWork("racn.dbf"));
    EXPECT_TRUE(inWork("racp.dbf"));

    // The whole copying above left racp.dbf here, which would hide whether the filtered run went
    // on past RACN.DBF.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    settings.copyWhole = false;
    op = RecordingRunOperator();
    // In a filtered run the missing table is an error that names it, while the whole copying
    // passed over it. The copying ends there, before a progress line for RACN.DBF is shown.
    const platform::Status s = copy();
    ASSERT_FALSE(s);
    EXPECT_NE(s.message().find("RACN.DBF"), std::string::npos) << s.message();
    // What was copied before the failure stays; nothing after it is made.
    EXPECT_TRUE(inWork("popa.dbf") && inWork("pers.dbf") && inWork("ptxt.dbf"));
    EXPECT_FALSE(inWork("racp.dbf"));
    EXPECT_FALSE(op.lines.contains("RACN.DBF"));
}

// The range includes both its ends: records 2 and 4 lie exactly on 1 January and 31 March and
// stay. All nine dated tables are expected to give the same three rows, read back by a reader
// other than the program's own engine.
TEST_F(TableExtraction, FilteredCopiesHoldExactlyTheVisibleRecordsInRange)
{
    // Boundary dates are included, the empty date and the deleted record are not.
    ASSERT_TRUE(copy());
    const QStringList expected{"2|20240101", "3|20240215", "4|20240331"};
    for (const char* name : {"racn.dbf", "racp.dbf", "gotg.dbf", "gotp.dbf", "stro.dbf", "ptnl.dbf",
                             "prac.dbf", "prap.dbf", "knzr.dbf"}) {
        EXPECT_EQ(readWithDbfread(work + name), expected) << name;
    }
    // Whole copies in the same run keep everything the engine would show.
    EXPECT_EQ(readWithDbfread(work + "popa.dbf"), QStringList{"POPA.DBF"});
}

TEST_F(TableExtraction, StartAfterEndGivesEmptyCopiesWithTheStructure)
{
    // 2 April lies after the end, 31 March, so no date can meet both conditions. The copies must
    // still be made, with fields and no records, and not be left out.
    settings.startDate = QDate(2024, 4, 2);
    ASSERT_TRUE(copy());
    for (const char* name : {"racn.dbf", "stro.dbf", "knzr.dbf"}) {
        ASSERT_TRUE(inWork(name)) << name;
        EXPECT_TRUE(readWithDbfread(work + name).isEmpty()) << name;
        // The copy still has the source's fields.
        auto copyTable = xbase::Table::open((work + name).toStdString());
        // The work copy has a lower-case name and its source an upper-case one, so the name is
        // converted before the source is opened.
        auto source =
            xbase::Table::open(inst.table(QString::fromLatin1(name).toUpper()).toStdString());
        ASSERT_TRUE(copyTable && source) << name;
        // Fatal on purpose: the loop below reads both field lists by the same index and needs them
        // equally long.
        ASSERT_EQ((*copyTable)->fields().size(), (*source)->fields().size());
        for (size_t i = 0; i < (*source)->fields().size(); ++i) {
            EXPECT_EQ((*copyTable)->fields()[i].name, (*source)->fields()[i].name);
            EXPECT_EQ((*copyTable)->fields()[i].type, (*source)->fields()[i].type);
        }
    }
}

TEST_F(TableExtraction, FirmRecordGivesTaxNumberAndCompanyOrTheDsSetting)
{
    ASSERT_TRUE(copy());
    EXPECT_EQ(run.taxNumber, "12345678");
    // The name is expected in UTF-8: C4 8D is "č", C5 A0 "Š" and C5 A1 "š". A hexadecimal escape
    // ends at the first character that is no hexadecimal digit, so a following letter from a to f
    // would need a split literal.
    EXPECT_EQ(run.companyName, QByteArray("Kova\xc4\x8d in \xc5\xa0u\xc5\xa1tar d.o.o."));

    // Now the table holds no record of the firm: the tax number falls back to the one in the
    // settings and the company name has none to take.
    writeDbf(inst.table("PERS.DBF"), persFields(), {otherPersRecord()});
    // A value left from before shows that the copying clears the name and does not merely leave it
    // alone.
    run.companyName = "stale";
    ASSERT_TRUE(copy());
    EXPECT_EQ(run.taxNumber, "DS-NUMBER");
    EXPECT_TRUE(run.companyName.isEmpty());
}

TEST_F(TableExtraction, BankTextsKeepTheirRecordsAndGainTheOwnAccount)
{
    // Known texts for the new row: "SI56012345" is filled to 45 characters before "NLB", with 35
    // blanks, and "R3" to 66 before "RI", with 64.
    writeDbf(inst.table("PERS.DBF"), persFields(),
             {firmRecord("12345678", "Firma", "SI56012345", "NLB", "R3", "RI")});
    settings.copyWhole = true;
    settings.bankAccounts = false; // Stro alone still makes the texts
    ASSERT_TRUE(copy());
    const QStringList rows = readWithDbfread(work + "ptxt.dbf");
    // Two records come from the source and one is added after them; fatal because the rows are
    // read by index below.
    ASSERT_EQ(rows.size(), 3) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[0], "PERS|999|ZIR1|1|keep zir|");
    EXPECT_EQ(rows[1], "STRA|1|X|2|keep stra|");
    EXPECT_EQ(rows[2],
              "PERS|999|ZIR0|0|SI56012345" + QString(35, ' ') + "NLB|R3" + QString(64, ' ') + "RI");
    // The bank-account texts are made without a progress line, unlike the tables that are copied.
    EXPECT_FALSE(op.lines.contains("PTXT.DBF"));
    EXPECT_FALSE(inWork("knzr.dbf"));
}

// Either of the two groups alone is enough to make the texts, so both have to be off.
TEST_F(TableExtraction, NoBankTextsWithoutZiroAndStro)
{
    settings.bankAccounts = settings.costs = false;
    ASSERT_TRUE(copy());
    EXPECT_FALSE(inWork("ptxt.dbf"));
}

TEST_F(TableExtraction, EveryTableCopiedIsGivenWithItsRecordsAndBytes)
{
    for (bool whole : {true, false}) {
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        settings.copyWhole = whole;
        ASSERT_TRUE(copy()) << whole;
        QStringList names;
        for (const tovo::CopiedTable& t : copied) {
            names << t.name;
            // Size and record count are checked against the finished file in the work folder, not
            // against the source, since a dated copy is smaller than its source.
            EXPECT_EQ(t.bytes, QFileInfo(work + t.name).size()) << t.name.toStdString();
            auto table = xbase::Table::open((work + t.name).toStdString());
            ASSERT_TRUE(table) << t.name.toStdString();
            EXPECT_EQ(t.records, qint64((*table)->recordCount())) << t.name.toStdString();
            EXPECT_TRUE(t.memoFile.isEmpty());
        }
        // Every file of the work folder is a table copied, and the other way round.
        EXPECT_EQ(names, QDir(work).entryList(QDir::Files, QDir::Name)) << whole;
        // A whole copy has all seven records of RACN.DBF, a dated one the three within the range.
        EXPECT_EQ(findCopied(copied, "racn.dbf")->records, whole ? 7 : 3) << whole;
    }
}

// Runs three tables with two kinds of damage in two modes, twelve cases, and expects the same
// message in each but for the table's name. One kind shortens the file and leaves the header, the
// other raises the header's count and leaves the file.
TEST_F(TableExtraction, TableShorterThanItsHeaderSaysStopsTheCopying)
{
    auto expected = [](const char* table) {
        return "Tabela " + std::string(table) +
               " je poškodovana: datoteka je krajša, kot pove njena glava. Popravite jo v "
               "programu KARVEN in ponovite prenos.";
    };
    const struct
    {
        const char* damage;
        // One byte for the end-of-file mark and seven of the last record.
        std::function<void(QByteArray&)> apply;
    } damages[] = {
        // The end-of-file mark and half of the last record are gone.
        {"cut in the middle of a record", [](QByteArray& b) { b.chop(1 + 7); }},
        {"header counts 500 records more", [](QByteArray& b) { addToRecordCount(b, 500); }},
    };
    // RACN.DBF is copied whole or dated; PERS.DBF, whose firm record is read first, and
    // PTXT.DBF, the source of the bank-account texts, are read by the engine in both modes.
    for (const char* table : {"RACN.DBF", "PERS.DBF", "PTXT.DBF"}) {
        for (const auto& d : damages) {
            for (bool whole : {true, false}) {
                SCOPED_TRACE(std::string(table) + ", " + d.damage +
                             (whole ? ", whole copy" : ", dated copy"));
                // Writes sound tables again at the same paths, so `inst` stays valid and the
                // damage of one case does not add to that of the next.
                makeInstallation(tmp.path());
                editFile(inst.table(QLatin1String(table)), d.apply);
                QDir(work).removeRecursively();
                QDir().mkpath(work);
                settings.copyWhole = whole;
                const platform::Status s = copy();
                ASSERT_FALSE(s);
                EXPECT_EQ(s.kind(), platform::Status::Kind::BadValue);
                EXPECT_EQ(s.message(), expected(table));
                // RACP.DBF comes after all three damaged tables, so its absence shows that the
                // copying ended at the damage.
                EXPECT_FALSE(inWork("racp.dbf")) << "the copying went on";
            }
        }
    }
}

TEST_F(TableExtraction, FileLongerThanItsHeaderSaysIsCopiedAsASoundTable)
{
    // Two more records after the end-of-file mark that the header does not count.
    editFile(inst.table("RACN.DBF"), [](QByteArray& b) {
        // The record length stands in bytes 10 and 11 of the header, lower byte first; the shift
        // binds more tightly than the "|".
        const int recordLength = quint8(b[10]) | quint8(b[11]) << 8;
        b += QByteArray(2 * recordLength, ' ');
    });
    settings.copyWhole = true;
    ASSERT_TRUE(copy());
    // The whole copy takes the file as it is, with the uncounted bytes at its end, while the
    // record count below still follows the header.
    EXPECT_EQ(fileBytes(work + "racn.dbf"), fileBytes(inst.table("RACN.DBF")));
    EXPECT_EQ(findCopied(copied, "racn.dbf")->records, 7);

    settings.copyWhole = false;
    ASSERT_TRUE(copy());
    // The dated copy reads no further than the header counts, so the two extra records cannot
    // appear in it.
    EXPECT_EQ(readWithDbfread(work + "racn.dbf"),
              QStringList({"2|20240101", "3|20240215", "4|20240331"}));
}

// The memo file is found although "Racn.fpt" is written in another case than the table, and its
// copy gets the lower-case name of the work table. Checked in both modes, because a dated copy has
// to bring along the memo texts of the records it keeps.
TEST_F(TableExtraction, MemoFilesTravelWithTheirTables)
{
    const struct
    {
        runtest::MemoFormat format;
        const char* sourceMemo; // as the installation names it
        const char* workMemo;
    } formats[] = {
        {runtest::MemoFormat::Dbase, "RACN.DBT", "racn.dbt"},
        {runtest::MemoFormat::FoxPro, "Racn.fpt", "racn.fpt"},
    };
    for (const auto& f : formats) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(f.sourceMemo) + (whole ? ", whole copy" : ", dated copy"));
            makeInstallation(tmp.path());
            writeMemoTable(inst.table("RACN.DBF"), "RACNDATU", f.format,
                           inst.dataSetDir + f.sourceMemo);
            QDir(work).removeRecursively();
            QDir().mkpath(work);
            settings.copyWhole = whole;
            ASSERT_TRUE(copy());
            const tovo::CopiedTable* racn = findCopied(copied, "racn.dbf");
            // Fatal, since the pointer is used right below and is null when the table was not
            // copied.
            ASSERT_NE(racn, nullptr);
            EXPECT_EQ(racn->memoFile, QLatin1String(f.workMemo));
            EXPECT_TRUE(inWork(f.workMemo));
            // The copy opens with its memo file in the engine and in an independent reader.
            EXPECT_TRUE(xbase::Table::open((work + "racn.dbf").toStdString()).ok());
            // The whole copy shows six records, also the one with an empty date and those outside
            // the range; the dated one shows records 2 to 4, each with its own memo text.
            const QStringList expected =
                whole
                    ? QStringList({"1|20231231|opis 1", "2|20240101|opis 2", "3|20240215|opis 3",
                                   "4|20240331|opis 4", "5|20240401|opis 5", "6||opis 6"})
                    : QStringList({"2|20240101|opis 2", "3|20240215|opis 3", "4|20240331|opis 4"});
            EXPECT_EQ(readWithDbfread(work + "racn.dbf", true), expected);
            // One progress line for the table, none for its memo file.
            EXPECT_EQ(op.lines.filter(QStringLiteral("RACN.")).size(), 1);
            // The next pass counts the RACN lines again and expects one; the lines of this pass
            // would make it two.
            op = RecordingRunOperator();
        }
    }
}

TEST_F(TableExtraction, MissingMemoFileStopsTheCopyingNamingBothFiles)
{
    // The table has a memo field, but its memo file is written outside the data-set folder, so
    // none lies beside the table.
    writeMemoTable(inst.table("RACN.DBF"), "RACNDATU", runtest::MemoFormat::Dbase,
                   tmp.path() + "/elsewhere.dbt");
    for (bool whole : {true, false}) {
        settings.copyWhole = whole;
        const platform::Status s = copy();
        ASSERT_FALSE(s) << whole;
        // The kind is the one for a missing file, although the table itself is there; the message
        // therefore has to name the memo file as well.
        EXPECT_EQ(s.kind(), platform::Status::Kind::NotFound);
        EXPECT_EQ(s.message(), "Tabela RACN.DBF ima polja memo, datoteke RACN.DBT pa ob njej ni. "
                               "Popravite to v programu KARVEN in ponovite prenos.");
    }
}

// The paths are resolved and the first tables copied when the source disappears, so it is the
// copying that meets the loss and not the search for the tables. Losing one file and losing the
// whole folder must give the same message.
TEST_F(TableExtraction, SourceThatVanishesWhileTablesAreCopiedStopsTheCopying)
{
    const struct
    {
        const char* what;
        std::function<void(const Installation&)> vanish;
    } cases[] = {
        {"the table is deleted",
         [](const Installation& i) { ASSERT_TRUE(QFile::remove(i.table("RACN.DBF"))); }},
        {"the data-set folder is moved away",
         [this](const Installation& i) {
             ASSERT_TRUE(QDir().rename(i.dataSetDir, tmp.path() + "/moved"));
         }},
    };
    settings.copyWhole = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder moved in an earlier pass would stand in the way of the rename.
        QDir(tmp.path() + "/moved").removeRecursively();
        makeInstallation(tmp.path());
        ActingOperator acting;
        acting.onLine = "RACN.DBF";
        acting.act = [&] { c.vanish(inst); };
        otherOperator = &acting;
        const platform::Status s = copy();
        // Taken back before the first ASSERT can leave the test: `acting` lives for one pass only,
        // and the fixture must not keep a pointer to it.
        otherOperator = nullptr;
        ASSERT_FALSE(s);
        EXPECT_EQ(s.kind(), platform::Status::Kind::NotFound);
        EXPECT_EQ(s.message(), "Tabele RACN.DBF ni bilo mogoče kopirati v delovno mapo: datoteka "
                               "je med kopiranjem izginila iz mape s podatki.");
        EXPECT_FALSE(s.detail().empty());
        EXPECT_FALSE(acting.lines.contains("RACP.DBF")) << "the copying went on";
    }
}

// A source whose content differs from the size it had when its copy began, twice: KARVEN
// is writing to it. A file of the kernel's process information has no size of its own
// (0 bytes) and yet gives its content whenever it is read.
TEST_F(TableExtraction, SourceThatKeepsChangingWhileCopiedStopsTheCopying)
{
#ifndef __linux__
    GTEST_SKIP() << "needs the process information files of Linux";
#else
    // QFile::link does not replace an existing file, so the table has to go first.
    ASSERT_TRUE(QFile::remove(inst.table("RACN.DBF")));
    ASSERT_TRUE(QFile::link("/proc/self/status", inst.table("RACN.DBF")));
    settings.copyWhole = true;
    const platform::Status s = copy();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.kind(), platform::Status::Kind::Busy);
    EXPECT_EQ(s.message(), "Tabela RACN.DBF se je med kopiranjem v delovno mapo spreminjala. "
                           "Počakajte, da program KARVEN konča z delom, in ponovite prenos.");
    EXPECT_FALSE(inWork("racp.dbf")) << "the copying went on";
#endif
}

// What a whole copy says for the faults that no file system here gives at will: a file that
// another program holds locked, a read error, and a source that KARVEN writes to while it
// is copied (copied once more; a second change stops the copying).
TEST_F(TableExtraction, WholeCopyFaultsAreToldWithTheTableAndTheCause)
{
    using Kind = platform::Status::Kind;
    // Kept as the text that the copying passes for this source, because the replaced copy function
    // recognises the table by comparing paths.
    const std::string racn = inst.table("RACN.DBF").toStdString();
    // Adds bytes at the end and leaves the header as it is. The table is then longer than its
    // header says, which is accepted, so the change of size during the copy is what the cases
    // test.
    auto grow = [racn] {
        QFile source(QString::fromStdString(racn));
        ASSERT_TRUE(source.open(QIODevice::Append));
        source.write(QByteArray(15, ' ')); // a record that KARVEN adds
    };
    const struct
    {
        const char* what;
        // The copy of RACN.DBF, given how many copies of it came before.
        std::function<platform::Status(int before, const std::string& from, const std::string& to)>
            copyRacn;
        Kind kind;
        std::string message; // empty: the copying succeeds
    } cases[] = {
        {"locked by another program",
         [](int, const std::string&, const std::string&) {
             return platform::Status::busy("zaklenjena").withDetail("sharing violation");
         },
         Kind::Busy,
         "Tabele RACN.DBF ni bilo mogoče kopirati v delovno mapo: datoteko ima zaklenjeno drug "
         "program (morda KARVEN)."},
        {"read error",
         [](int, const std::string&, const std::string&) {
             return platform::Status::io("napaka").withDetail("Input/output error");
         },
         Kind::Io,
         "Tabele RACN.DBF ni bilo mogoče kopirati v delovno mapo: datoteke ni bilo mogoče "
         "prebrati ali zapisati."},
        {"changed once while copied",
         [grow](int before, const std::string& from, const std::string& to) {
             // Grows the source before the first copy alone: that copy differs from the size noted
             // at its start, and the second one finds the file at rest.
             if (before == 0)
                 grow();
             return platform::copyFileReplace(from, to);
         },
         Kind::Ok, ""},
        {"changed at every copy",
         [grow](int, const std::string& from, const std::string& to) {
             // Grows before each copy, so the second attempt differs as well and the copying gives
             // up.
             grow();
             return platform::copyFileReplace(from, to);
         },
         Kind::Busy,
         "Tabela RACN.DBF se je med kopiranjem v delovno mapo spreminjala. Počakajte, da program "
         "KARVEN konča z delom, in ponovite prenos."},
    };
    settings.copyWhole = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases that grow RACN.DBF change the real file; each case starts from a sound one.
        makeInstallation(tmp.path());
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        int racnCopies = 0;
        copyFile = [&](const std::string& from, const std::string& to) {
            // Every other file is copied in the ordinary way, so the fault strikes RACN.DBF alone
            // and the tables before it are in place.
            if (from != racn)
                return platform::copyFileReplace(from, to);
            // Passes the count before raising it: the first copy sees 0, the second 1.
            return c.copyRacn(racnCopies++, from, to);
        };
        const platform::Status s = copy();
        EXPECT_EQ(s.kind(), c.kind) << s.message();
        EXPECT_EQ(s.message(), c.message);
        if (c.kind == Kind::Ok) {
            // The changed copy and the one made after it; a third would mean that a good copy was
            // repeated.
            EXPECT_EQ(racnCopies, 2);
            EXPECT_EQ(fileBytes(work + "racn.dbf"), fileBytes(inst.table("RACN.DBF")));
            EXPECT_TRUE(inWork("racp.dbf"));
        } else {
            EXPECT_FALSE(inWork("racp.dbf")) << "the copying went on";
        }
        // A failed copy keeps the system's words for the record.
        if (c.message.rfind("Tabele ", 0) == 0) {
            EXPECT_FALSE(s.detail().empty());
        }
    }
    // The function holds references to variables of the loop that no longer exist, so it must not
    // stay in the fixture.
    copyFile = nullptr;
}

TEST_F(TableExtraction, DamagedFirmTableEndsTheCopyingWithAClearError)
{
    QFile f(inst.table("PERS.DBF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a table");
    // Closing writes the text out before the copying opens the file.
    f.close();
    const platform::Status s = copy();
    ASSERT_FALSE(s);
    EXPECT_FALSE(s.message().empty());
    // POPA.DBF was copied before the firm table was read and stays; PERS.DBF is read for its firm
    // record first, so the error comes before a copy of it is made.
    EXPECT_TRUE(inWork("popa.dbf"));
    EXPECT_FALSE(inWork("pers.dbf"));
}

} // namespace
