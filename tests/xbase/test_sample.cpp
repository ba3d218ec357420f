// The sample installation that tests, the demo and the benchmark rely on: its layout, the
// firm record, Slovenian text, deleted records and empty dates, and its determinism.
#include "support_xbase.h"

#include "SampleGenerator.h"

#include <gtest/gtest.h>

namespace xbase::test {
namespace {

namespace fs = std::filesystem;

// Generates a new sample under a temporary root for each test. The options are kept as a member so
// that a test can generate again with one setting changed.
class SampleTest : public ::testing::Test
{
protected:
    // Sets only the root and the record count. The other options keep their defaults, and the
    // tests rely on these to produce FIRMA24.P, FIRMA25.P and DRUGA25.G.
    void SetUp() override
    {
        m_options.root = m_dir.file("root");
        m_options.records = 400;
        ASSERT_TRUE(karven::generateSample(m_options).ok());
    }
    std::string path(const std::string& relative) const { return m_dir.file("root/" + relative); }

    TempDir m_dir;
    karven::SampleOptions m_options;
};

TEST_F(SampleTest, LayoutOfRootAndDataSets)
{
    EXPECT_EQ(karven::dataSetNames(4),
              (std::vector<std::string>{"FIRMA24.P", "FIRMA25.P", "DRUGA25.G", "TRETJA24.P"}));
    struct Where
    {
        const char* file;
        bool present;
    };
    // The false entries matter as much as the true ones. RACN.DBF belongs to the data sets and
    // must not be in the root, and ORGE.DBF and GOTG.DBF are in FIRMA24.P but not in FIRMA25.P.
    const Where expected[] = {
        {"POPA.DBF", true},
        {"VSTR.DBF", true},
        {"MATE.DBF", true},
        {"RACN.DBF", false},
        {"FIRMA24.P/MATE.DBF", true},
        {"FIRMA24.P/ORGE.DBF", true},
        {"FIRMA24.P/GOTG.DBF", true},
        {"FIRMA24.P/GOTP.DBF", true},
        {"FIRMA25.P/ORGE.DBF", false},
        {"FIRMA25.P/GOTG.DBF", false},
        {"DRUGA25.G/POPA.DBF", false},
        {"DRUGA25.G/KNZR.DBF", true},
    };
    for (const Where& w : expected)
        EXPECT_EQ(fs::exists(path(w.file)), w.present) << w.file;
    // These nine tables must be in each of the three data sets, and opening them shows more than
    // that the files exist.
    for (const std::string& set : karven::dataSetNames(3))
        for (const char* table :
             {"PERS", "PTXT", "RACN", "RACP", "STRO", "PTNL", "PRAC", "PRAP", "KNZR"}) {
            auto t = Table::open(path(set + "/" + table + ".DBF"));
            EXPECT_TRUE(t.ok()) << set << "/" << table << ": " << t.status().message();
        }
}

TEST_F(SampleTest, FirmRecordIsTheVisibleOneAndTextIsSlovenian)
{
    struct Firm
    {
        const char* set;
        const char* taxNumber;
        const char* company;
    };
    const Firm firms[] = {{"FIRMA24.P", "SI10000000", "Čebelarstvo Žagar d.o.o."},
                          {"FIRMA25.P", "SI10001111", "Šumi Bonboni d.d."},
                          {"DRUGA25.G", "SI10002222", "Kovinarstvo Čuk s.p."}};
    for (const Firm& f : firms) {
        auto t = Table::open(path(std::string(f.set) + "/PERS.DBF"));
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->setQuery(R"(PERSCTRL="9999")").ok());
        // The expected list has exactly one element, so a second visible record with PERSCTRL
        // "9999" would fail the test as surely as a wrong tax number.
        EXPECT_EQ(column(**t, "PERSDAVS"), std::vector<std::string>{f.taxNumber}) << f.set;
        EXPECT_EQ(column(**t, "PERSFIRM"), std::vector<std::string>{f.company}) << f.set;
    }
    // The stored bytes are code page 852: Č is 0xAC.
    const auto bytes = readBytes(path("FIRMA24.P/PERS.DBF"));
    const std::string text(bytes.begin(), bytes.end());
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the letters "ebe" would become part of \xAC.
    EXPECT_NE(text.find("\xAC"
                        "ebelarstvo"),
              std::string::npos);
}

TEST_F(SampleTest, DeletedRecordsAndEmptyDatesOccur)
{
    auto t = Table::open(path("FIRMA24.P/RACN.DBF"));
    ASSERT_TRUE(t.ok());
    // recordCount includes deleted records, so it equals the 400 asked for in SetUp, while column
    // lists the visible ones. The two bounds below allow from 1 to 39 deleted records.
    EXPECT_EQ((*t)->recordCount(), 400u);
    const auto numbers = column(**t, "RACNSTEV");
    EXPECT_LT(numbers.size(), 400u) << "some records are deleted";
    EXPECT_GT(numbers.size(), 360u);
    ASSERT_TRUE((*t)->setQuery(R"(DTOS(RACNDATU)="        ")").ok());
    EXPECT_FALSE(column(**t, "RACNSTEV").empty()) << "some dates are empty";
    auto pers = Table::open(path("FIRMA24.P/PERS.DBF"));
    ASSERT_TRUE(pers.ok());
    // PERS has 22 records although 400 were asked for, and one of them is deleted, which leaves 21
    // visible.
    EXPECT_EQ((*pers)->recordCount(), 22u);
    EXPECT_EQ(column(**pers, "PERSCTRL").size(), 21u);
}

// The first copy differs from the fixture's sample only in its root, so equal bytes also show that
// the path does not get into the files. The second also changes the seed, and each compared file
// must then differ.
TEST_F(SampleTest, SameSeedSameBytesOtherSeedOtherData)
{
    TempDir again;
    karven::SampleOptions same = m_options;
    same.root = again.file("same");
    ASSERT_TRUE(karven::generateSample(same).ok());
    karven::SampleOptions other = m_options;
    other.root = again.file("other");
    other.seed = 99;
    ASSERT_TRUE(karven::generateSample(other).ok());
    // Covers two data sets and a table in the root.
    for (const char* f : {"FIRMA24.P/RACN.DBF", "FIRMA25.P/PTXT.DBF", "MATE.DBF"}) {
        EXPECT_EQ(readBytes(again.file(std::string("same/") + f)), readBytes(path(f))) << f;
        EXPECT_NE(readBytes(again.file(std::string("other/") + f)), readBytes(path(f))) << f;
    }
}

TEST(SampleOptions, OnlyTheNamedTables)
{
    TempDir dir;
    karven::SampleOptions options;
    options.root = dir.file("root");
    options.dataSets = 1;
    options.records = 10;
    // Names are accepted in lower case and with or without the extension; the files still get
    // upper-case names.
    options.tables = {"racn", "PERS.DBF"};
    ASSERT_TRUE(karven::generateSample(options).ok());
    EXPECT_TRUE(fs::exists(dir.file("root/FIRMA24.P/RACN.DBF")));
    EXPECT_TRUE(fs::exists(dir.file("root/FIRMA24.P/PERS.DBF")));
    EXPECT_FALSE(fs::exists(dir.file("root/FIRMA24.P/RACP.DBF")));
    // The list limits the tables in the root as well, not only those in the data sets.
    EXPECT_FALSE(fs::exists(dir.file("root/POPA.DBF")));
}

} // namespace
} // namespace xbase::test
