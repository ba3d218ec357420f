// Reading and writing values, appending records and the header they leave, and what a
// filtered copy writes.
#include "support_xbase.h"

#include "SampleGenerator.h"

#include <gtest/gtest.h>

#include <ctime>

namespace xbase::test {
namespace {

namespace fs = std::filesystem;

// Builds the number from single bytes, lowest first, so the result does not depend on the byte
// order of the machine running the test. Indexing is unchecked: at + 3 must lie inside b.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint32_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// Creates the six-field table that several tests start from; a record takes 36 bytes of fields
// plus the deletion flag. A fatal gtest assertion cannot be used in a function that returns a
// value, so a failure is recorded here and null returned, and the caller must stop on it with
// ASSERT_TRUE.
std::unique_ptr<Table> newTable(const std::string& path)
{
    auto t = Table::create(path, {field("NAZIV", 'C', 10), field("DATUM", 'D', 8),
                                  field("ZNESEK", 'N', 8, 2), field("KOLIC", 'I', 4),
                                  field("PLACAN", 'L', 1), field("STEV", 'N', 5)});
    EXPECT_TRUE(t.ok()) << t.status().message();
    return t.ok() ? std::move(*t) : nullptr;
}

TEST(TableValues, WrittenValuesReadBackAsTheInterfacePromises)
{
    TempDir dir;
    auto t = newTable(dir.file("V.DBF"));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append().ok());
    // The setters need an appended record and work on it until post. The lower-case name shows
    // that field lookup ignores case.
    ASSERT_TRUE(t->setFieldString("naziv", "Žiga Čš").ok());
    ASSERT_TRUE(t->setFieldString("DATUM", "20240229").ok());
    ASSERT_TRUE(t->setFieldString("ZNESEK", "-12.5").ok());
    ASSERT_TRUE(t->setFieldInteger("KOLIC", -70000).ok());
    ASSERT_TRUE(t->setFieldString("PLACAN", "t").ok());
    ASSERT_TRUE(t->setFieldInteger("STEV", 42).ok());
    ASSERT_TRUE(t->post().ok());
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->setFieldString("NAZIV", "predolgo besedilo").ok()); // cut to 10
    ASSERT_TRUE(t->post().ok());
    // Closes the table before it is opened again, so the values below come from the file and not
    // from the writing object.
    t.reset();

    auto opened = Table::open(dir.file("V.DBF"));
    ASSERT_TRUE(opened.ok());
    Table& r = **opened;
    struct Expect
    {
        const char* field;
        const char* text;
    };
    // The texts are not always those written: the lower-case t comes back as T, and -12.5 returns
    // without a second decimal although ZNESEK has two.
    const Expect first[] = {{"NAZIV", "Žiga Čš"}, {"DATUM", "20240229"}, {"ZNESEK", "-12.5"},
                            {"KOLIC", "-70000"},  {"PLACAN", "T"},       {"STEV", "42"}};
    for (const Expect& e : first)
        EXPECT_EQ(*r.fieldString(e.field), e.text) << e.field;
    EXPECT_EQ(*r.fieldInteger("ZNESEK"), -13); // rounded half away from zero
    EXPECT_EQ(*r.fieldInteger("KOLIC"), -70000);
    EXPECT_EQ(*r.fieldInteger("STEV"), 42);
    EXPECT_FALSE(r.fieldInteger("DATUM").ok());
    EXPECT_FALSE(r.fieldInteger("NAZIV").ok());
    r.next();
    // An unset date keeps its full width of eight spaces, while unset numbers and logical values
    // read as empty text.
    const Expect second[] = {
        {"NAZIV", "predolgo b"}, {"DATUM", "        "}, {"ZNESEK", ""}, {"PLACAN", ""}};
    for (const Expect& e : second)
        EXPECT_EQ(*r.fieldString(e.field), e.text) << e.field;
    EXPECT_EQ(*r.fieldInteger("ZNESEK"), 0);
    r.next();
    EXPECT_TRUE(r.eof());
    auto atEnd = r.fieldString("NAZIV");
    EXPECT_FALSE(atEnd.ok());
    // A fresh table stands on its first record, so the refusal of NOSUCH comes from the name and
    // not from being at the end, as r now is.
    auto unknown = Table::open(dir.file("V.DBF"));
    EXPECT_FALSE((*unknown)->fieldString("NOSUCH").ok());
    EXPECT_EQ((*unknown)->fieldIndex("zneSEK"), 2);
    EXPECT_EQ((*unknown)->fieldIndex("NOSUCH"), -1);
}

TEST(TableValues, BadValuesAreRefusedAndChangeNothing)
{
    TempDir dir;
    const std::string path = dir.file("B.DBF");
    auto t = newTable(path);
    ASSERT_TRUE(t);
    // The operator reads these texts when the bank-account record cannot be written.
    const auto failure = [&path](const platform::Status& s) {
        // Strips the leading path and the two characters ": " so the expected texts hold no
        // temporary folder. A message without that prefix is marked, which makes the comparison
        // fail instead of hiding it.
        return s.ok() ? std::string("<ok>")
               : s.message().substr(0, path.size() + 2) == path + ": "
                   ? s.message().substr(path.size() + 2)
                   : "<no path> " + s.message();
    };
    EXPECT_EQ(failure(t->setFieldString("NAZIV", "x")), "ni novega zapisa za vpis polja NAZIV");
    ASSERT_TRUE(t->append().ok());
    struct Bad
    {
        const char* field;
        const char* value;
        const char* message;
    };
    // Each row breaks one rule. 123456.78 needs nine characters and ZNESEK has eight, 123456 has
    // six digits for the five of STEV, and 3000000000 is above 2147483647, the largest signed
    // 32-bit value KOLIC can hold.
    const Bad bad[] = {
        {"DATUM", "2024-01-01", "\"2024-01-01\" ni datum v obliki yyyymmdd za polje DATUM"},
        {"DATUM", "2024011", "\"2024011\" ni datum v obliki yyyymmdd za polje DATUM"},
        {"ZNESEK", "12,5x", "\"12,5x\" ni število za polje ZNESEK"},
        {"ZNESEK", "123456.78", "število 123456.78 ne gre v polje ZNESEK"},
        {"STEV", "123456", "število 123456 ne gre v polje STEV"},
        {"PLACAN", "maybe", "\"maybe\" ni logična vrednost za polje PLACAN"},
        {"KOLIC", "abc", "\"abc\" ni celo število za polje KOLIC"},
        {"KOLIC", "3000000000", "število 3000000000 ne gre v polje KOLIC"},
        {"NOSUCH", "1", "tabela nima polja NOSUCH"}};
    for (const Bad& b : bad)
        EXPECT_EQ(failure(t->setFieldString(b.field, b.value)), b.message)
            << b.field << "=" << b.value;
    EXPECT_EQ(failure(t->setFieldInteger("STEV", 123456)), "število 123456 ne gre v polje STEV");
    // 2 to the 40th is passed as a 64-bit integer, so the range check must come before narrowing
    // to four bytes; cut to its low 32 bits it would be 0 and seem to fit.
    EXPECT_EQ(failure(t->setFieldInteger("KOLIC", int64_t(1) << 40)),
              "število 1099511627776 ne gre v polje KOLIC");
    EXPECT_EQ(failure(t->setFieldInteger("DATUM", 1)), "polje DATUM vrste D ne sprejme števila");
    // The refusals leave the appended record open and its fields blank, so it can still be posted,
    // and it can be read right after that.
    ASSERT_TRUE(t->post().ok());
    EXPECT_EQ(*t->fieldString("DATUM"), "        ");
    EXPECT_EQ(*t->fieldString("STEV"), "");
    t.reset();

    // The default mode is read-only. There append is refused for the mode, but post reports the
    // missing new record instead.
    auto readOnly = Table::open(path);
    ASSERT_TRUE(readOnly.ok());
    EXPECT_EQ(failure((*readOnly)->append()), "tabela je odprta samo za branje");
    EXPECT_EQ(failure((*readOnly)->post()), "ni novega zapisa za shranjevanje");
}

TEST(TableAppend, PostKeepsTheHeaderConsistent)
{
    TempDir dir;
    const std::string path = dir.file("A.DBF");
    auto t = newTable(path);
    ASSERT_TRUE(t);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(t->append().ok());
        ASSERT_TRUE(t->setFieldInteger("STEV", n).ok());
        ASSERT_TRUE(t->post().ok());
        // The file is read while the table is still open, so post itself must have brought
        // records, count and end mark to disk; nothing may wait for the close.
        const auto b = readBytes(path);
        const uint32_t headerLength = le16(b, 8), recordLength = le16(b, 10);
        EXPECT_EQ(le32(b, 4), uint32_t(n));
        // One byte beyond the records is the end mark 0x1A. With 37-byte records and n = 3 that is
        // the header plus 111 plus 1; a mark left behind from the previous post would make the
        // file longer.
        EXPECT_EQ(b.size(), headerLength + n * recordLength + 1);
        EXPECT_EQ(b.back(), 0x1A);
        EXPECT_EQ(t->recordCount(), uint32_t(n));
        std::time_t now = std::time(nullptr);
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        // The header stores years since 1900, as tm_year does, so 2024 is 124 in both. tm_mon
        // counts from 0 and needs the added 1.
        EXPECT_EQ(b[1], local.tm_year);
        EXPECT_EQ(b[2], local.tm_mon + 1);
        EXPECT_EQ(b[3], local.tm_mday);
    }
    // Another reader sees all three.
    if (kHaveDbfread) {
        bool ok = false;
        std::string error;
        EXPECT_EQ(dbfreadRows(path, ok, error).size(), 3u) << error;
    }
}

// A folder name with letters outside the 8-bit code page: the table, its copy and the
// check by another reader all reach the same files (on Windows only as wide paths).
TEST(TableFile, TablesUnderAFolderWithSlovenianLetters)
{
    TempDir dir;
    const fs::path folder = dir.path() / fs::path(u8"Čebelarstvo Žužemberk");
    ASSERT_TRUE(fs::create_directories(folder));
    const std::u8string utf8Folder = folder.u8string();
    const std::string base = std::string(utf8Folder.begin(), utf8Folder.end()) + "/";
    {
        auto t = newTable(base + "RAČUNI.DBF");
        ASSERT_TRUE(t);
        for (int n = 1; n <= 2; ++n) {
            ASSERT_TRUE(t->append().ok());
            ASSERT_TRUE(t->setFieldInteger("STEV", n).ok());
            ASSERT_TRUE(t->post().ok());
        }
    }
    EXPECT_TRUE(fs::is_regular_file(folder / fs::path(u8"RAČUNI.DBF")));
    EXPECT_FALSE(Table::create(base + "RAČUNI.DBF", {field("A", 'C', 1)}).ok())
        << "an existing table is never overwritten";
    auto opened = Table::open(base + "RAČUNI.DBF", OpenMode::ReadWrite);
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    EXPECT_EQ((*opened)->recordCount(), 2u);
    ASSERT_TRUE((*opened)->copyVisibleTo(base + "KOPIJA ŠT.DBF").ok());
    auto copy = Table::open(base + "KOPIJA ŠT.DBF");
    ASSERT_TRUE(copy.ok()) << copy.status().message();
    EXPECT_EQ(column(**copy, "STEV"), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(fs::is_regular_file(folder / fs::path(u8"KOPIJA ŠT.DBF")));
}

TEST(TableCopy, CopyHeaderProgressAndNoLeftovers)
{
    TempDir dir;
    karven::SampleOptions options;
    options.root = dir.file("root");
    options.dataSets = 1;
    options.records = 3000;
    options.tables = {"RACN"};
    ASSERT_TRUE(karven::generateSample(options).ok());
    const std::string source = dir.file("root/FIRMA24.P/RACN.DBF");
    const auto sourceBytes = readBytes(source);
    ASSERT_EQ(sourceBytes[28] & 1, 1) << "the sample marks a structural index";

    auto opened = Table::open(source);
    ASSERT_TRUE(opened.ok());
    Table& t = **opened;
    // dtos turns a date into yyyymmdd, where text order is date order, so the two comparisons keep
    // nine months, both end days included.
    ASSERT_TRUE(t.setQuery(R"(dtos(racndatu)>="20240101".and.dtos(racndatu)<="20240930")").ok());
    std::vector<int> reported;
    CopyCounts counts;
    const std::string copy = dir.file("racn.dbf");
    ASSERT_TRUE(t.copyVisibleTo(
                     copy, [&](int p) { reported.push_back(p); }, &counts)
                    .ok());

    // Progress must give each whole percent from 0 to 100 once and in order, which makes 101 calls
    // for these 3000 records.
    std::vector<int> every(101);
    for (int i = 0; i <= 100; ++i)
        every[size_t(i)] = i;
    EXPECT_EQ(reported, every);
    EXPECT_EQ(counts.read, 3000u);
    EXPECT_EQ(counts.kept, column(t, "RACNSTEV").size());
    // These bounds rule out a filter that keeps everything or next to nothing, for which the
    // checks against counts.kept would still hold.
    EXPECT_GT(counts.kept, 500u);
    EXPECT_LT(counts.kept, 1000u);

    const auto b = readBytes(copy);
    const uint32_t headerLength = le16(b, 8), recordLength = le16(b, 10);
    EXPECT_EQ(le32(b, 4), counts.kept);
    EXPECT_EQ(b.size(), headerLength + counts.kept * recordLength + 1);
    EXPECT_EQ(b.back(), 0x1A);
    EXPECT_EQ(b[28] & 1, 0) << "no index travels with the copy";
    EXPECT_EQ(b[29], sourceBytes[29]) << "code page mark kept";
    // From byte 32 on lie the field descriptions, which must be copied unchanged. The first 32
    // bytes are left out since the record count and the index flag differ there.
    EXPECT_TRUE(std::equal(b.begin() + 32, b.begin() + headerLength, sourceBytes.begin() + 32));

    auto reopened = Table::open(copy);
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(visibleRows(**reopened), visibleRows(t));
    reopened->reset(); // Windows replaces no file that is open

    // Copying again replaces the copy; onto the source itself is refused.
    ASSERT_TRUE(t.copyVisibleTo(copy).ok());
    EXPECT_FALSE(t.copyVisibleTo(source).ok());
    // Into a folder that does not exist: an error and nothing written.
    const std::string nowhere = dir.file("none/racn.dbf");
    auto s = t.copyVisibleTo(nowhere);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(nowhere), std::string::npos) << s.message();
    size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        leftovers += e.path().extension() == ".tmp";
    EXPECT_EQ(leftovers, 0u);
}

TEST(TableCopy, EmptyResultStillHoldsTheStructure)
{
    TempDir dir;
    auto t = newTable(dir.file("E.DBF"));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->setFieldString("NAZIV", "x").ok());
    ASSERT_TRUE(t->post().ok());
    // The only record holds x, so the filter leaves nothing; the copy must still open as a table,
    // and progress must still run through all 101 steps.
    ASSERT_TRUE(t->setQuery(R"(NAZIV="y")").ok());
    std::vector<int> reported;
    ASSERT_TRUE(
        t->copyVisibleTo(dir.file("kopija.dbf"), [&](int p) { reported.push_back(p); }).ok());
    EXPECT_EQ(reported.size(), 101u);
    auto copy = Table::open(dir.file("kopija.dbf"));
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ((*copy)->recordCount(), 0u);
    EXPECT_EQ((*copy)->fields().size(), 6u);
    EXPECT_TRUE((*copy)->eof());
}

TEST(TableCopy, MemoFileTravelsAndDbaseTwoBecomesDbaseThree)
{
    TempDir dir;
    struct Source
    {
        const char* file;
        const char* memoCopy; // expected memo file beside the copy, or ""
        uint8_t version;      // of the copy
        bool dbfread;         // dbfread cannot parse this table's numbers (it holds "." alone)
    };
    const Source sources[] = {{"dbase_83.dbf", "copy.dbt", 0x83, true},
                              {"dbase_f5.dbf", "copy.fpt", 0xF5, true},
                              {"foxprodb/calls.dbf", "copy.fpt", 0x30, true},
                              {"dbase_02.dbf", "", 0x03, false}};
    for (const Source& s : sources) {
        SCOPED_TRACE(s.file);
        auto t = Table::open(fixturesDir() + "/dbf-corpus/" + s.file);
        ASSERT_TRUE(t.ok()) << t.status().message();
        const std::string copy = dir.file("copy.dbf");
        ASSERT_TRUE((*t)->copyVisibleTo(copy).ok());
        const auto b = readBytes(copy);
        EXPECT_EQ(b[0], s.version);
        if (*s.memoCopy) {
            EXPECT_TRUE(fs::exists(dir.file(s.memoCopy)));
        }
        auto reopened = Table::open(copy);
        ASSERT_TRUE(reopened.ok()) << reopened.status().message();
        EXPECT_EQ(visibleRows(**reopened), visibleRows(**t));
        if (s.dbfread && kHaveDbfread) {
            bool ok = false;
            std::string error;
            EXPECT_EQ(dbfreadRows(copy, ok, error), visibleRows(**t)) << error;
        }
        reopened->reset(); // an open file cannot be deleted on Windows
        // Empties the folder between rows. dbase_f5.dbf and calls.dbf both expect copy.fpt, so a
        // memo file left from the first would let the second pass without its own.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
    }
}

} // namespace
} // namespace xbase::test
