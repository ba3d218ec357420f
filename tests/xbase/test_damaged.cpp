// Damaged and foreign files: a clear error naming the file and what is wrong, never a
// crash or a read outside the file (the sanitizer build runs these too).
#include "support_xbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace xbase::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A good table of three fields and four records.
Bytes goodTable(const TempDir& dir)
{
    const std::string path = dir.file("GOOD.DBF");
    {
        // The inner block destroys the table before its file is read back and removed below. The
        // fields give records of 24 bytes: the deletion mark plus 6 + 8 + 9.
        auto t = Table::create(
            path, {field("KODA", 'C', 6), field("DATUM", 'D', 8), field("ZNESEK", 'N', 9, 2)});
        // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and so cannot
        // stand in a function that returns bytes.
        EXPECT_TRUE(t.ok());
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE((*t)->append().ok());
            EXPECT_TRUE((*t)->setFieldString("KODA", "K" + std::to_string(i)).ok());
            EXPECT_TRUE((*t)->setFieldString("DATUM", "20240102").ok());
            EXPECT_TRUE((*t)->setFieldInteger("ZNESEK", i * 10).ok());
            EXPECT_TRUE((*t)->post().ok());
        }
    }
    Bytes b = readBytes(path);
    // With the file gone, a test's folder holds only what the test itself writes; the last test
    // counts files and relies on this.
    fs::remove(path);
    return b;
}

// Writes the low 16 bits of `v` low byte first, so 504 becomes F8 01. There is no bounds check:
// `b` must already hold at + 2 bytes.
void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Low half first, through put16: 504 becomes F8 01 00 00.
void put32(Bytes& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// One way to spoil the good table. The name is both the trace label and the stem of the file
// written, so it must be a legal file name.
struct Damage
{
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* expected; // the message after "<path>: "
};

// Messages are compared whole, byte counts included, so a change to goodTable's fields or record
// count changes the expected numbers here.
TEST(DamagedTable, EachDamageGivesAClearError)
{
    TempDir dir;
    const Bytes good = goodTable(dir);
    // The good file has 226 bytes: a header of 129 (32, three descriptors of 32, one terminator),
    // 4 * 24 of records and one end byte. The required size leaves the end byte out: 129 + 96 =
    // 225. Five records would need 249, and the largest count needs 103079215209, which only
    // 64-bit arithmetic gives. Offsets 4, 8 and 10 hold the record count, header length and record
    // length.
    const Damage cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }, "datoteka je prazna, ni tabela"},
        {"ends inside the header", [](Bytes& b) { b.resize(10); },
         "datoteka je okrnjena: konča se že v glavi tabele (10 B)"},
        {"ends inside the field descriptors", [](Bytes& b) { b.resize(40); },
         "datoteka je okrnjena: dolžina glave (129 B) presega velikost datoteke (40 B)"},
        {"last record cut short", [](Bytes& b) { b.resize(b.size() - 3); },
         "datoteka je okrnjena: po glavi bi morala imeti 225 B (zapisov: 4, dolžina zapisa: 24 B), "
         "ima pa le 223 B"},
        {"record count larger than the file", [](Bytes& b) { put32(b, 4, 5); },
         "datoteka je okrnjena: po glavi bi morala imeti 249 B (zapisov: 5, dolžina zapisa: 24 B), "
         "ima pa le 226 B"},
        {"record count at its maximum", [](Bytes& b) { put32(b, 4, 0xFFFFFFFF); },
         "datoteka je okrnjena: po glavi bi morala imeti 103079215209 B (zapisov: 4294967295, "
         "dolžina zapisa: 24 B), ima pa le 226 B"},
        {"record length disagrees with the fields", [](Bytes& b) { put16(b, 10, 25); },
         "dolžina zapisa v glavi (25 B) se ne ujema z opisi polj (24 B)"},
        {"record length 0", [](Bytes& b) { put16(b, 10, 0); }, "dolžina zapisa v glavi je 0"},
        {"header length beyond the file", [](Bytes& b) { put16(b, 8, 0xFFFF); },
         "datoteka je okrnjena: dolžina glave (65535 B) presega velikost datoteke (226 B)"},
        {"header length too small", [](Bytes& b) { put16(b, 8, 20); },
         "dolžina glave (20 B) je premajhna za tabelo"},
        {"field of length 0", [](Bytes& b) { b[32 + 16] = 0; },
         "opis polja št. 1 je poškodovan (brez imena ali dolžine)"},
        {"descriptor runs past the header", [](Bytes& b) { put16(b, 8, 32 + 32 + 16); },
         "opisi polj segajo čez konec glave"},
        {"not a table",
         [](Bytes& b) {
             // Six bytes are too few for a header as well, yet the unknown first byte ('M' is
             // 0x4D) is what must be reported.
             b.assign({'M', 'Z', 0x90, 0, 3, 0});
         },
         "datoteka ni tabela (neznana oznaka različice 0x4D)"},
        {"a text file",
         [](Bytes& b) {
             const std::string t = "hello, world\n";
             b.assign(t.begin(), t.end());
         },
         "datoteka ni tabela (neznana oznaka različice 0x68)"},
        {"old dBase II layout cut short",
         [](Bytes& b) {
             // A known first byte on 100 bytes must be reported as a cut header, not as an unknown
             // file.
             b.assign(100, 0);
             b[0] = 0x02;
         },
         "datoteka je okrnjena: konča se že v glavi tabele"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its own copy, so damages never add up.
        Bytes b = good;
        c.apply(b);
        const std::string path = dir.file(std::string(c.name) + ".dbf");
        writeBytes(path, b);
        auto opened = Table::open(path);
        // Ends the whole test at the first damage that opens; the cases after it are then not run.
        ASSERT_FALSE(opened.ok());
        const std::string& message = opened.status().message();
        EXPECT_EQ(message, path + ": " + c.expected);
    }
}

// The header read alone tells a table cut short from other damage; a file longer than its
// header says is sound, and open keeps refusing the one and reading the other.
TEST(TableExtent, TellsATableCutShortFromOtherDamage)
{
    TempDir dir;
    const Bytes good = goodTable(dir); // 4 records of 24 bytes after a header of 129
    using Kind = platform::Status::Kind;
    const struct
    {
        const char* name;
        std::function<void(Bytes&)> apply;
        // When false, readExtent must fail, and `shorter` and `headerSays` are not looked at.
        bool extentRead;
        bool shorter;
        // Header length plus records times record length, without the end byte: a sound file of
        // 226 bytes still has 225 here. The two extra records go in before the end byte and leave
        // this number alone, as the header still counts 4.
        uint64_t headerSays;
        bool opens;
    } cases[] = {
        {"sound", [](Bytes&) {}, true, false, 225, true},
        {"cut in the middle of a record", [](Bytes& b) { b.resize(b.size() - 13); }, true, true,
         225, false},
        {"header counts 500 records more", [](Bytes& b) { put32(b, 4, 504); }, true, true,
         129 + 504 * 24, false},
        {"two records more than the header counts",
         [](Bytes& b) { b.insert(b.end() - 1, 2 * 24, uint8_t(' ')); }, true, false, 225, true},
        {"not a table",
         [](Bytes& b) {
             b.assign({'M', 'Z', 0x90, 0});
         },
         false, false, 0, false},
        {"header cut short", [](Bytes& b) { b.resize(40); }, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.apply(b);
        const std::string path = dir.file(std::string(c.name) + ".dbf");
        writeBytes(path, b);
        auto extent = readExtent(path);
        ASSERT_EQ(extent.ok(), c.extentRead) << extent.status().message();
        if (extent) {
            EXPECT_EQ(extent->fileSize, b.size());
            EXPECT_EQ(extent->headerSays, c.headerSays);
            EXPECT_EQ(extent->shorterThanHeader(), c.shorter);
            // None of the three field types keeps its data in a memo file.
            EXPECT_TRUE(extent->memoExtension.empty());
        } else {
            // Damaged content is BadValue; a file that does not exist is NotFound, checked after
            // the loop.
            EXPECT_EQ(extent.status().kind(), Kind::BadValue);
            EXPECT_EQ(extent.status().message().rfind(path + ": ", 0), 0u);
        }
        auto opened = Table::open(path);
        EXPECT_EQ(opened.ok(), c.opens) << opened.status().message();
        // Both counts come down to the header's: with two extra records in the file, the opened
        // table still has 4.
        if (opened && c.extentRead)
            EXPECT_EQ((*opened)->recordCount(), extent->recordCount);
    }
    auto missing = readExtent(dir.file("NONE.DBF"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.status().kind(), Kind::NotFound);

    // The memo file a table needs is named by its family, whether or not it is there.
    for (const auto& [table, extension] :
         {std::pair{"dbase_83.dbf", ".DBT"}, std::pair{"dbase_f5.dbf", ".FPT"},
          std::pair{"dbase_83_missing_memo.dbf", ".DBT"}}) {
        auto extent = readExtent(fixturesDir() + "/dbf-corpus/" + table);
        ASSERT_TRUE(extent.ok()) << table << ": " << extent.status().message();
        EXPECT_EQ(extent->memoExtension, extension) << table;
    }
}

TEST(DamagedTable, MissingFileOrAFolderNamesThePath)
{
    TempDir dir;
    auto opened = Table::open(dir.file("NONE.DBF"));
    ASSERT_FALSE(opened.ok());
    // Only the start is compared; the reason in parentheses is left open.
    EXPECT_EQ(
        opened.status().message().rfind(dir.file("NONE.DBF") + ": tabele ni mogoče odpreti (", 0),
        0u)
        << opened.status().message();
    auto folder = Table::open(dir.path().string());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.status().message(), dir.path().string() + ": to je mapa, ne tabela");
}

// Whatever the bytes, opening either fails cleanly or gives a table whose every record and
// field can be read and copied.
void exercise(const std::string& path, const std::string& copyPath)
{
    auto opened = Table::open(path);
    if (!opened.ok()) {
        EXPECT_EQ(opened.status().message().rfind(path, 0), 0u);
        return;
    }
    Table& t = **opened;
    // Every field is read both as text and as a number, whatever its type. The results are
    // dropped, since only a crash or a bad read matters here.
    for (t.goTop(); !t.eof(); t.next())
        for (const Field& f : t.fields()) {
            (void)t.fieldString(f.name);
            (void)t.fieldInteger(f.name);
        }
    // A damaged field name may not form a valid expression, so the query may be refused. If it is
    // accepted, it narrows the records the copy below takes.
    if (t.fields().size() > 0 && t.fields()[0].type == 'C')
        (void)t.setQuery(t.fields()[0].name + "=\"A\"");
    EXPECT_TRUE(t.copyVisibleTo(copyPath).ok());
    auto copy = Table::open(copyPath);
    EXPECT_TRUE(copy.ok()) << copy.status().message();
    if (copy.ok())
        copy->reset(); // an open file cannot be removed on Windows
    // The next round uses the same path and must not find this round's copy.
    fs::remove(copyPath);
}

TEST(DamagedTable, RandomBytesAndRandomDamageNeverCrash)
{
    TempDir dir;
    const Bytes good = goodTable(dir);
    // The fixed seed makes every run repeat the same inputs, so a failing round can be replayed.
    // Adding, removing or reordering rng() calls changes the inputs of later rounds.
    std::mt19937 rng(20240331);
    // Given to the purely random inputs as first byte, so that they are not all turned away for an
    // unknown version.
    const uint8_t versions[] = {0x02, 0x03, 0x83, 0x8B, 0xF5, 0xFB, 0x30, 0x31, 0x32};
    for (int round = 0; round < 400; ++round) {
        Bytes b;
        if (round % 2 == 0) {
            // From 0 to 699 bytes; the empty file is a wanted input, hence the check before the
            // first byte is set.
            b.resize(rng() % 700);
            for (auto& x : b)
                x = uint8_t(rng());
            if (!b.empty())
                b[0] = versions[rng() % std::size(versions)];
        } else {
            b = good;
            // One to four bytes are overwritten within the first 140: the header's 129 and the
            // first 11 of the record data. One round in three, on average, is then also cut to
            // between 0 and 225 bytes.
            for (int flips = 1 + int(rng() % 4); flips > 0; --flips)
                b[rng() % std::min<size_t>(b.size(), 140)] = uint8_t(rng());
            if (rng() % 3 == 0)
                b.resize(rng() % b.size());
        }
        const std::string path = dir.file("random.dbf");
        writeBytes(path, b);
        SCOPED_TRACE(round);
        exercise(path, dir.file("copy.dbf"));
    }
}

TEST(DamagedTable, TableCutShortAfterOpeningFailsToCopyAndLeavesNoCopy)
{
    TempDir dir;
    const Bytes good = goodTable(dir);
    const std::string path = dir.file("SHRINK.DBF");
    writeBytes(path, good);
    auto opened = Table::open(path);
    ASSERT_TRUE(opened.ok());
    // The header was accepted at 226 bytes; now 196 remain, which is two whole records and 19
    // bytes of the third. The shortage can therefore only show while the copy reads the records.
    fs::resize_file(path, good.size() - 30);
    const std::string copy = dir.file("copy.dbf");
    auto s = (*opened)->copyVisibleTo(copy);
    ASSERT_FALSE(s.ok());
    // The message names the copy first, then the source and that reading it failed.
    EXPECT_EQ(s.message().rfind(copy + ": kopije tabele " + path +
                                    " ni mogoče zapisati (izvirne tabele ni bilo mogoče prebrati: ",
                                0),
              0u)
        << s.message();
    EXPECT_FALSE(fs::exists(copy));
    size_t files = 0;
    // Counts everything but the source, so a partial copy under any temporary name is caught too.
    for (const auto& e : fs::directory_iterator(dir.path()))
        files += e.path().filename() != "SHRINK.DBF";
    EXPECT_EQ(files, 0u) << "a temporary file was left behind";
}

} // namespace
} // namespace xbase::test
