// Independent readers agree with the engine: python3-dbfread reads our filtered copies of
// generated tables with the values the engine shows, and a table that python3-dbf wrote in
// code page 852 reads right here (and our copy of it reads right there).
#include "support_xbase.h"

#include "SampleGenerator.h"

#include <gtest/gtest.h>

namespace xbase::test {
namespace {

// A table file and the query to set on it before it is copied.
struct Filter
{
    const char* table;
    const char* expression; // as the transfer forms it
};

// The field prefix does not always match the table name: GOTG.DBF is filtered by racndatu and
// GOTP.DBF by racpdatu.
const Filter kFilters[] = {
    {"PERS.DBF", R"(PERSCTRL="9999")"},
    {"PTXT.DBF",
     R"((PTXTOZNA="PERS".AND.PTXTOZN1="999".AND.LEFT(PTXTCTRL,3)="ZIR").OR.(PTXTOZNA="STRA"))"},
    {"RACN.DBF", R"(dtos(racndatu)>="20240101".and.dtos(racndatu)<="20240331")"},
    {"RACP.DBF", R"(dtos(racpdatu) >= "20240101".and.dtos(racpdatu)<="20240331")"},
    {"GOTG.DBF", R"(dtos(racndatu) >= "20240101".and.dtos(racndatu)<="20240331")"},
    {"GOTP.DBF", R"(dtos(racpdatu) >= "20240101".and.dtos(racpdatu)<="20240331")"},
    {"STRO.DBF", R"(dtos(strodatd) >= "20240101".and.dtos(strodatd)<="20240331")"},
    {"PTNL.DBF", R"(dtos(ptnldtrz) >= "20240101".and.dtos(ptnldtrz)<="20240331")"},
    {"PRAC.DBF", R"(dtos(pracdatu) >= "20240101".and.dtos(pracdatu)<="20240331")"},
    {"PRAP.DBF", R"(dtos(prapdatu) >= "20240101".and.dtos(prapdatu)<="20240331")"},
    {"KNZR.DBF", R"(dtos(knzrdati) >= "20240101".and.dtos(knzrdati)<="20240331")"},
};

// Compares two views of the same records: the rows the engine shows under the filter, and the rows
// dbfread finds in the copy written under that filter. A record wrongly kept or lost while
// copying, or a value changed on the way, makes them differ.
TEST(Readers, DbfreadReadsFilteredCopiesOfGeneratedTablesWithTheSameValues)
{
    TempDir dir;
    karven::SampleOptions options;
    options.root = dir.file("root");
    options.dataSets = 1;
    options.records = 600;
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    options.seed = 7;
    ASSERT_TRUE(karven::generateSample(options).ok());
    for (const Filter& f : kFilters) {
        SCOPED_TRACE(f.table);
        auto t = Table::open(dir.file(std::string("root/FIRMA24.P/") + f.table));
        ASSERT_TRUE(t.ok()) << t.status().message();
        ASSERT_TRUE((*t)->setQuery(f.expression).ok());
        // Taken before the copy is made, from the source table, so the expected values do not
        // depend on the file under test.
        const auto expected = visibleRows(**t);
        // Guards the comparison below: if the filter kept nothing, two empty lists would agree
        // without showing anything.
        EXPECT_FALSE(expected.empty());
        const std::string copy = dir.file("copy.dbf");
        ASSERT_TRUE((*t)->copyVisibleTo(copy).ok());
        bool ok = false;
        std::string error;
        EXPECT_EQ(dbfreadRows(copy, ok, error), expected) << error;
        // Without a filter the copy holds every record but the deleted ones.
        (*t)->clearQuery();
        ASSERT_TRUE((*t)->copyVisibleTo(copy).ok());
        EXPECT_EQ(dbfreadRows(copy, ok, error), visibleRows(**t)) << error;
    }
}

// Runs the same comparison on fixture tables that the sample generator did not write, in several
// DBF variants. The filters use text, logical, number and date fields.
TEST(Readers, DbfreadReadsCopiesOfCorpusTables)
{
    TempDir dir;
    // ".T." is true for every record, so those two tables are copied whole except for deleted
    // records.
    const Filter corpus[] = {
        {"dbase_03.dbf", R"(Type="Pole")"},
        {"dbase_30.dbf", R"(CAT="1".OR.CATTYPE="")"},
        {"dbase_8b.dbf", R"(LOGICAL.OR.NUMERICAL>1)"},
        {"dbase_f5.dbf", R"(SEXE="F".and.dtos(DATN)<"19600101")"},
        {"dbase_03_cyrillic.dbf", ".T."},
        {"foxprodb/contacts.dbf", ".T."},
    };
    for (const Filter& f : corpus) {
        SCOPED_TRACE(f.table);
        auto t = Table::open(fixturesDir() + "/dbf-corpus/" + f.table);
        ASSERT_TRUE(t.ok()) << t.status().message();
        ASSERT_TRUE((*t)->setQuery(f.expression).ok());
        const auto expected = visibleRows(**t);
        const std::string copy = dir.file("copy.dbf");
        ASSERT_TRUE((*t)->copyVisibleTo(copy).ok());
        bool ok = false;
        std::string error;
        EXPECT_EQ(dbfreadRows(copy, ok, error), expected) << error;
    }
}

// Takes the path of the new table as its argument. The second record has no date, and its name has
// letters outside ASCII, so both empty dates and code page text come from a writer other than the
// engine.
const char* kWriteWithDbf = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAZIV C(30); DATUM D; ZNESEK N(10,2); PLACAN L',
              codepage='cp852', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Čebelarstvo Žagar', dbf.Date(2024, 3, 31), 12.5, True))
t.append(('Šola Ščavnica', None, -3.0, False))
t.close()
)";

// Prints one line per record with the values parted by "|". It writes UTF-8 bytes straight to
// stdout, so the result does not hang on the locale's encoding. No codepage is passed, so the
// reader has to find it in the file.
const char* kReadWithDbf = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open()
for r in t:
    sys.stdout.buffer.write(('%s|%s|%s|%s\n' % (r.naziv.rstrip(), r.datum, r.znesek, r.placan)).encode('utf-8'))
t.close()
)";

// Goes both ways: the engine reads what python3-dbf wrote, then python3-dbf reads what the engine
// copied.
TEST(Readers, TableWrittenByPythonDbfInCodePage852)
{
    TempDir dir;
    const std::string path = dir.file("PDBF.DBF");
    int code = 0;
    const std::string out = runPython(kWriteWithDbf, {path}, code);
    ASSERT_EQ(code, 0) << out;
    auto t = Table::open(path);
    ASSERT_TRUE(t.ok()) << t.status().message();
    EXPECT_EQ(column(**t, "NAZIV"),
              (std::vector<std::string>{"Čebelarstvo Žagar", "Šola Ščavnica"}));
    // A date stored as None shows up as eight blanks, the width of a date field.
    EXPECT_EQ(column(**t, "DATUM"), (std::vector<std::string>{"20240331", "        "}));
    EXPECT_EQ(column(**t, "PLACAN"), (std::vector<std::string>{"T", "F"}));
    // UPPER has to turn "š" and the other letters of code page 852 into capitals correctly, and
    // "=" then compares only the first four characters. "Šola Ščavnica" fits, so its amount is the
    // one expected next, with the two decimals of N(10,2).
    ASSERT_TRUE((*t)->setQuery(R"(UPPER(NAZIV)="ŠOLA")").ok());
    EXPECT_EQ(column(**t, "ZNESEK"), (std::vector<std::string>{"-3.00"}));

    // The FoxPro-family reader opens our filtered copy and reads its text right.
    const std::string copy = dir.file("copy.dbf");
    // The query is still set, so the copy holds just the second record and the script prints a
    // single line.
    ASSERT_TRUE((*t)->copyVisibleTo(copy).ok());
    const std::string read = runPython(kReadWithDbf, {copy}, code);
    ASSERT_EQ(code, 0) << read;
    EXPECT_EQ(read, "Šola Ščavnica|None|-3.0|False\n");
}

// The bank-account texts of some installations are Visual FoxPro tables with fields stored
// in binary and a _NullFlags field; the own-account record is appended to such a copy.
const char* kWriteVisualFoxPro = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'PTXTOZNA C(4); PTXTINDX I; ZNESEK Y; CAS T; TECAJ B; '
              'OPOMBA M; VRSTA C(5) NULL; DATUM D; KOLICINA N(8,2); AKTIVEN L',
              dbf_type='vfp', codepage='cp852')
t.open(dbf.READ_WRITE)
t.append(('STRA', 7, 12.5, dbf.DateTime(2024, 3, 1, 10, 0, 0), 1.5, 'opomba', 'ab',
          dbf.Date(2024, 1, 2), 3.25, True))
t.close()
)";

// Prints each record through both libraries. dbf is read by field index and shows only the user's
// fields, while dbfread lists all values, including the _NullFlags bytes at the end.
const char* kReadBothWays = R"(
import sys, dbf, dbfread
t = dbf.Table(sys.argv[1])
t.open()
for r in t:
    print('dbf', [r[i] for i in range(len(r))])
t.close()
for r in dbfread.DBF(sys.argv[1], encoding='cp852'):
    print('dbfread', list(r.values()))
)";

// Appends a record with only two fields set and checks that all the others hold the empty value of
// their type, not leftover bytes. The printed first record also shows that appending left the
// existing one as it was.
TEST(Readers, RecordAppendedToVisualFoxProTableHoldsEmptyValues)
{
    TempDir dir;
    const std::string path = dir.file("PTXT.DBF");
    int code = 0;
    const std::string written = runPython(kWriteVisualFoxPro, {path}, code);
    ASSERT_EQ(code, 0) << written;
    {
        // Writing needs OpenMode::ReadWrite. The braces around this block destroy the table before
        // Python opens the same file.
        auto t = Table::open(path, OpenMode::ReadWrite);
        ASSERT_TRUE(t.ok()) << t.status().message();
        ASSERT_TRUE((*t)->append().ok());
        ASSERT_TRUE((*t)->setFieldString("PTXTOZNA", "PERS").ok());
        // Sets the integer to 0 outright; the currency, date-time, double and memo fields are left
        // to append.
        ASSERT_TRUE((*t)->setFieldInteger("PTXTINDX", 0).ok());
        ASSERT_TRUE((*t)->post().ok());
    }
    // The two libraries show the same bytes differently, so each has its own expected lines: for
    // the blank text dbf gives five blanks and dbfread an empty string, and for the missing memo
    // dbf gives an empty text and dbfread None.
    const std::string read = runPython(kReadBothWays, {path}, code);
    ASSERT_EQ(code, 0) << read;
    // Integer 0, currency 0, no date-time, double 0, no memo, blank text, no date, no number,
    // no logical, and _NullFlags (the last value dbfread shows) without a null bit.
    EXPECT_EQ(read, "dbf ['STRA', 7, Decimal('12.5000'), datetime.datetime(2024, 3, 1, 10, 0), "
                    "1.5, 'opomba', 'ab   ', datetime.date(2024, 1, 2), 3.25, True]\n"
                    "dbf ['PERS', 0, Decimal('0.0000'), None, 0.0, '', '     ', None, None, None]\n"
                    "dbfread ['STRA', 7, Decimal('12.5'), datetime.datetime(2024, 3, 1, 10, 0), "
                    "1.5, 'opomba', 'ab', datetime.date(2024, 1, 2), 3.25, True, b'\\x00\\x00']\n"
                    "dbfread ['PERS', 0, Decimal('0'), None, 0.0, None, '', None, None, None, "
                    "b'\\x00\\x00']\n");
}

} // namespace
} // namespace xbase::test
