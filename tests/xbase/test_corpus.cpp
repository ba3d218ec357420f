// Real tables written by other programs: every one opens with the field list and record
// count its summary gives, or fails clearly where its memo file is missing.
#include "support_xbase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace xbase::test {
namespace {

namespace fs = std::filesystem;

struct Summary
{
    uint32_t records = 0;
    std::vector<Field> fields;
};

// "Records: 9" and the rows under "Fields:" (name, type, length, decimals).
Summary readSummary(const std::string& path)
{
    Summary s;
    std::ifstream in(path);
    std::string line;
    bool inFields = false;
    while (std::getline(in, line)) {
        // The prefix has 8 characters, so "Records: 9" leaves " 9", and stoul() skips the blank.
        if (line.rfind("Records:", 0) == 0)
            s.records = uint32_t(std::stoul(line.substr(8)));
        // The dashed line parts the column titles from the rows; what comes before it is not taken
        // for a field.
        if (line.rfind("-----", 0) == 0) {
            inFields = true;
            continue;
        }
        if (!inFields || line.find_first_not_of(' ') == std::string::npos)
            continue;
        std::istringstream row(line);
        std::string name, type;
        int length = 0, decimals = 0;
        // Split at blanks, so this relies on field names without spaces. Numbers missing from a
        // row stay 0.
        row >> name >> type >> length >> decimals;
        s.fields.push_back(field(name.c_str(), type[0], uint8_t(length), uint8_t(decimals)));
    }
    return s;
}

// The summaries come from a reader that takes the decimals of dBase II descriptors as 0;
// the descriptors of dbase_02 say 3 and its records hold "6.000", so 3 is what we expect.
uint8_t decimalsOf(const std::string& summaryName, const Field& summaryField)
{
    // Bound to this one summary by its file name, so equally named fields of other tables keep the
    // decimals their summaries give.
    if (summaryName == "dbase_02_summary.txt" &&
        (summaryField.name == "PAYRATE" || summaryField.name == "START:PAY"))
        return 3;
    return summaryField.decimals;
}

// Driven by the summaries found in the folder, so a new table with its summary is tested without a
// change here. Tables that have no summary are not looked at.
TEST(Corpus, EveryTableMatchesItsSummary)
{
    const fs::path dir = fs::path(fixturesDir()) / "dbf-corpus";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = "_summary.txt";
        // The length is compared first because a name shorter than the suffix would make the
        // subtraction wrap round and substr() throw.
        if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            continue;
        // "dbase_02_summary.txt" thus leads to "dbase_02.dbf" in the same folder.
        const std::string table =
            (dir / (name.substr(0, name.size() - suffix.size()) + ".dbf")).string();
        SCOPED_TRACE(table);
        const Summary expected = readSummary(entry.path().string());
        // An empty list means the summary was not understood; without this the test would go on
        // with nothing to compare.
        ASSERT_FALSE(expected.fields.empty());
        auto opened = Table::open(table);
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        EXPECT_EQ((*opened)->recordCount(), expected.records);
        const auto& fields = (*opened)->fields();
        // Stops the test on a difference, because the loop below uses one index for both lists.
        ASSERT_EQ(fields.size(), expected.fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, expected.fields[i].name);
            EXPECT_EQ(fields[i].type, expected.fields[i].type) << fields[i].name;
            EXPECT_EQ(fields[i].length, expected.fields[i].length) << fields[i].name;
            EXPECT_EQ(fields[i].decimals, decimalsOf(name, expected.fields[i])) << fields[i].name;
        }
        ++checked;
    }
    // Without a lower bound a folder without summaries would pass with nothing checked.
    EXPECT_GE(checked, 8) << "the corpus summaries were not found in " << dir;
}

// The table must not open with its memo fields silently empty. The whole message is compared, so
// the user is told both the table and the name of the memo file to look for.
TEST(Corpus, MissingMemoFileIsAClearError)
{
    const std::string path = fixturesDir() + "/dbf-corpus/dbase_83_missing_memo.dbf";
    auto opened = Table::open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.status().message(),
              path + ": manjka datoteka memo dbase_83_missing_memo.DBT, ki jo tabela potrebuje");
}

// Tables without a summary: the field list and the visible records agree with dbfread.
TEST(Corpus, TablesWithoutSummaryReadAsDbfreadReadsThem)
{
    // Where the reader cannot run, the test is reported as skipped and not as passed.
    if (!kHaveDbfread) {
        GTEST_SKIP() << "python3-dbfread is not available";
    }
    for (const char* name : {"polygon.dbf", "foxprodb/calls.dbf", "foxprodb/contacts.dbf",
                             "foxprodb/setup.dbf", "dbase_30.dbf", "dbase_f5.dbf"}) {
        const std::string path = fixturesDir() + "/dbf-corpus/" + name;
        SCOPED_TRACE(path);
        auto opened = Table::open(path);
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        bool ok = false;
        std::string error;
        const auto expected = dbfreadRows(path, ok, error);
        // A script that fails is a failed test, shown with Python's own output; otherwise its
        // empty result would be compared as if the table had no rows.
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(visibleRows(**opened), expected);
    }
}

TEST(Corpus, FieldValuesOfAFoxBaseTable)
{
    auto opened = Table::open(fixturesDir() + "/dbf-corpus/dbase_02.dbf");
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    Table& t = **opened;
    ASSERT_FALSE(t.eof());
    // The name is given in lower case, while the fields of this table named above are in upper
    // case, so looking up a field must not depend on case.
    auto number = t.fieldInteger("emp:nmbr");
    ASSERT_TRUE(number.ok()) << number.status().message();
    auto last = t.fieldString("LAST");
    ASSERT_TRUE(last.ok());
    EXPECT_FALSE(last->empty());
    // Fields are padded with blanks to their fixed length, and the value must come without them.
    // The check above matters here, as back() needs a text that is not empty.
    EXPECT_EQ(last->back() == ' ', false);
    // Comes last because column() moves the table to its end. The 9 values are one for each
    // visible record.
    EXPECT_EQ(column(t, "LAST").size(), 9u);
}

} // namespace
} // namespace xbase::test
