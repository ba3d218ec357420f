// Query expressions on a small table: which records each expression keeps, and the error
// text of expressions the engine must reject.
#include "support_xbase.h"
#include "xbase/Expression.h"

#include <gtest/gtest.h>

namespace xbase::test {
namespace {

// One record of the test table as the texts and numbers passed to its field setters. The flag
// deleted is no field: SetUp turns it into the mark in the file.
struct Row
{
    const char* id;
    const char* name;
    const char* date; // every date field of the record
    const char* ctrl;
    const char* ozna;
    const char* ozn1;
    const char* ptxtCtrl;
    const char* amount;
    int64_t count;
    const char* paid;
    bool deleted;
};

// The expected id lists below follow from these rows. Record 06 fits many filters, PERSCTRL="9999"
// among them, but is deleted, so it must appear in no list. Record 03 holds "999" where 01 holds
// "9999", and 05 has no date. An amount of "0" in 03 and an empty one in 07 both count as zero in
// ZNESEK=0.
const Row kRows[] = {
    {"01", "Čebelar", "20231231", "9999", "PERS", "999", "ZIR1", "12.50", 3, "T", false},
    {"02", "Žaga", "20240101", "0001", "PERS", "999", "OPO1", "100", -5, "F", false},
    {"03", "ŠOLA", "20240215", "999", "PERS", "001", "ZIR2", "0", 0, "T", false},
    {"04", "abc", "20240331", "9999", "STRA", "001", "TXT1", "-7.25", 10, "F", false},
    {"05", "abcdef", "", "0002", "PART", "999", "ZIR1", "1", 1, "T", false},
    {"06", "ab", "20240401", "9999", "PERS", "999", "ZIR9", "50", 2, "F", true},
    {"07", "", "20240331", "9998", "STRA", "999", "ZIR3", "", 7, "F", false},
};

// Every one of these fields gets the row's single date, so filters with the same range on
// different fields must keep the same records.
const char* kDateFields[] = {"RACNDATU", "RACPDATU", "STRODATD", "PTNLDTRZ",
                             "PRACDATU", "PRAPDATU", "KNZRDATI"};

// Gives each test its own freshly written table, opened again from disk, so a query set in one
// test cannot reach another.
class ExpressionTest : public ::testing::Test
{
protected:
    // Works in three stages: write the rows through the engine, mark the deleted record in the raw
    // file, then open the file again for the tests. A failed ASSERT here ends SetUp, and the test
    // body does not run.
    void SetUp() override
    {
        std::vector<Field> fields = {
            field("ID", 'C', 2),         field("NAZIV", 'C', 12),   field("PERSCTRL", 'C', 4),
            field("PTXTOZNA", 'C', 4),   field("PTXTOZN1", 'C', 3), field("PTXTCTRL", 'C', 4),
            field("ZNESEK", 'N', 10, 2), field("KOLIC", 'I', 4),    field("PLACAN", 'L', 1)};
        for (const char* d : kDateFields)
            fields.push_back(field(d, 'D', 8));
        auto created = Table::create(m_dir.file("MIX.DBF"), fields);
        ASSERT_TRUE(created.ok()) << created.status().message();
        Table& t = **created;
        for (const Row& r : kRows) {
            ASSERT_TRUE(t.append().ok());
            ASSERT_TRUE(t.setFieldString("ID", r.id).ok());
            ASSERT_TRUE(t.setFieldString("NAZIV", r.name).ok());
            ASSERT_TRUE(t.setFieldString("PERSCTRL", r.ctrl).ok());
            ASSERT_TRUE(t.setFieldString("PTXTOZNA", r.ozna).ok());
            ASSERT_TRUE(t.setFieldString("PTXTOZN1", r.ozn1).ok());
            ASSERT_TRUE(t.setFieldString("PTXTCTRL", r.ptxtCtrl).ok());
            ASSERT_TRUE(t.setFieldString("ZNESEK", r.amount).ok());
            ASSERT_TRUE(t.setFieldInteger("KOLIC", r.count).ok());
            ASSERT_TRUE(t.setFieldString("PLACAN", r.paid).ok());
            for (const char* d : kDateFields)
                ASSERT_TRUE(t.setFieldString(d, r.date).ok());
            ASSERT_TRUE(t.post().ok());
        }
        // Destroys the writing table first, so that none is open on the file while its bytes are
        // read and replaced.
        created->reset();
        // Mark the deleted ones by hand, as another program would.
        auto bytes = readBytes(m_dir.file("MIX.DBF"));
        // The DBF header holds the header length in bytes 8 and 9 and the record length in bytes
        // 10 and 11, low byte first. The fields here take 100 bytes and the deletion flag one
        // more, so a record is 101 bytes long.
        const size_t headerLength = bytes[8] | bytes[9] << 8;
        const size_t recordLength = bytes[10] | bytes[11] << 8;
        for (size_t i = 0; i < std::size(kRows); ++i)
            if (kRows[i].deleted)
                bytes[headerLength + i * recordLength] = '*';
        writeBytes(m_dir.file("MIX.DBF"), bytes);
        auto opened = Table::open(m_dir.file("MIX.DBF"));
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        m_table = std::move(*opened);
    }

    // Sets the query and joins the ids of the records that stay visible, in record order, such as
    // "01,04". An empty string means that the expression was accepted but kept nothing. The query
    // stays set on m_table afterwards.
    std::string keptIds(const std::string& expression)
    {
        auto s = m_table->setQuery(expression);
        // A rejected expression comes back as text that equals no id list, so the comparison fails
        // and prints the engine's message, and the caller's loop goes on with the next case.
        if (!s)
            return "error: " + s.message();
        std::string ids;
        for (const std::string& id : column(*m_table, "ID"))
            ids += (ids.empty() ? "" : ",") + id;
        return ids;
    }

    // Declared before m_table, so it is destroyed after it: the table goes first, then the
    // directory that holds its file.
    TempDir m_dir;
    std::unique_ptr<Table> m_table;
};

// An expression and the ids it must keep, joined by commas as keptIds returns them. One table
// below puts a bare operator in expression and builds the full text from it.
struct Case
{
    const char* expression;
    const char* kept;
};

// The filters of the transfer exactly as the transfer writes them, blanks included.
const Case kTransferExpressions[] = {
    {R"(PERSCTRL="9999")", "01,04"},
    {R"((PTXTOZNA="PERS".AND.PTXTOZN1="999".AND.LEFT(PTXTCTRL,3)="ZIR").OR.(PTXTOZNA="STRA"))",
     "01,04,07"},
    {R"(dtos(racndatu)>="20240101".and.dtos(racndatu)<="20240331")", "02,03,04,07"},
    {R"(dtos(racpdatu) >= "20240101".and.dtos(racpdatu)<="20240331")", "02,03,04,07"},
    {R"(dtos(racndatu) >= "20240101".and.dtos(racndatu)<="20240331")", "02,03,04,07"},
    {R"(dtos(strodatd) >= "20240101".and.dtos(strodatd)<="20240331")", "02,03,04,07"},
    {R"(dtos(ptnldtrz) >= "20240101".and.dtos(ptnldtrz)<="20240331")", "02,03,04,07"},
    {R"(dtos(pracdatu) >= "20240101".and.dtos(pracdatu)<="20240331")", "02,03,04,07"},
    {R"(dtos(prapdatu) >= "20240101".and.dtos(prapdatu)<="20240331")", "02,03,04,07"},
    {R"(dtos(knzrdati) >= "20240101".and.dtos(knzrdati)<="20240331")", "02,03,04,07"},
    // A start date after the end date keeps nothing.
    {R"(dtos(racndatu)>="20240401".and.dtos(racndatu)<="20240331")", ""},
};

// With "=" the left text is cut to the length of the right one: "abcdef" equals "abc", but not
// "abc " because its fourth character is "d". In "ab"=NAZIV the right side is the whole
// 12-character field, so the shorter left side never matches. "==" compares everything, so the
// padded field equals "abc" only after TRIM. A list of six ids means that every record not deleted
// was kept.
const Case kSemantics[] = {
    // SET EXACT OFF: the right side's length decides.
    {R"(NAZIV="ab")", "04,05"},
    {R"(NAZIV="abc")", "04,05"},
    {R"(NAZIV="abc ")", "04"},
    {R"(NAZIV="")", "01,02,03,04,05,07"},
    {R"("ab"=NAZIV)", ""},
    {R"(NAZIV=="abc")", ""},
    {R"(TRIM(NAZIV)=="abc")", "04"},
    {R"(NAZIV<>"ab")", "01,02,03,07"},
    {R"(NAZIV#"ab")", "01,02,03,07"},
    {R"(NAZIV!="ab")", "01,02,03,07"},
    {R"(PERSCTRL>"9998")", "01,04"},
    {R"(PERSCTRL<="0002")", "02,05"},
    // Stored bytes in code page 852: Č, Ž, Š sort after every ASCII letter.
    {R"(NAZIV>"z")", "01,02,03"},
    {R"(NAZIV<"a")", "07"},
    // Empty dates: DTOS gives eight blanks, which never pass a date range.
    {R"(DTOS(RACNDATU)="        ")", "05"},
    {R"(DTOS(RACNDATU)<"2")", "05"},
    {R"(dtos(racndatu) >= "20240101")", "02,03,04,07"},
    {R"(dtos(racndatu)=="")", ""},
    // Functions, also by four letters, and field names in any case.
    {R"(UPPER(NAZIV)="ČEBELAR")", "01"},
    {R"(UPPER(NAZIV)="ŽAGA")", "02"},
    {R"(UPPE(naziv)="ABC")", "04,05"},
    {R"(LEFT(PTXTCTRL,3)="ZIR")", "01,03,05,07"},
    {R"(SUBSTR(PTXTCTRL,4,1)="1")", "01,02,04,05"},
    {R"(SUBS(NAZIV,2)="bc")", "04,05"},
    {R"(SUBSTR(NAZIV,20,5)=="")", "01,02,03,04,05,07"},
    {R"(ALLTRIM("  x  ")=="x")", "01,02,03,04,05,07"},
    {R"(RTRIM(NAZIV)+"|"="abc|")", "04"},
    {R"("OL"$NAZIV)", "03"},
    {R"("aga"$NAZIV)", "02"},
    {R"(""$NAZIV)", ""},
    {R"(persctrl="9999")", "01,04"},
    {R"(PerSCtrl = '9999')", "01,04"},
    {R"([9999]=PERSCTRL)", "01,04"},
    // Numbers and logicals.
    {R"(ZNESEK>10)", "01,02"},
    {R"(ZNESEK<0)", "04"},
    {R"(ZNESEK=0)", "03,07"},
    {R"(ZNESEK = 12.5)", "01"},
    {R"(KOLIC<0)", "02"},
    {R"(KOLIC+1=4)", "01"},
    {R"(-KOLIC>0)", "02"},
    {R"(PLACAN)", "01,03,05"},
    {R"(.NOT.PLACAN)", "02,04,07"},
    {R"(!PLACAN)", "02,04,07"},
    {R"(PLACAN.AND.ZNESEK>10)", "01"},
    {R"(PLACAN .or. KOLIC<0)", "01,02,03,05"},
    {R"(.NOT.(PLACAN.OR.KOLIC=7))", "02,04"},
    {R"(.T.)", "01,02,03,04,05,07"},
    {R"(.F.)", ""},
};

TEST_F(ExpressionTest, TransferExpressionsKeepTheRightRecords)
{
    for (const Case& c : kTransferExpressions)
        EXPECT_EQ(keptIds(c.expression), c.kept) << c.expression;
}

TEST_F(ExpressionTest, XbaseSemantics)
{
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed expression tells which row
    // failed.
    for (const Case& c : kSemantics)
        EXPECT_EQ(keptIds(c.expression), c.kept) << c.expression;
}

// Every comparison operator on texts and on numbers, and a number that is no number (an
// overflowing literal's infinity less itself), which equals nothing and differs from
// everything.
TEST_F(ExpressionTest, EveryComparisonOnTextsAndNumbers)
{
    // A 1 followed by 400 zeros lies far above the largest double, about 1.8e308, so the literal
    // becomes infinity.
    const std::string huge = "1" + std::string(400, '0');
    const std::string noNumber = "(" + huge + "-" + huge + ")";
    // The ordering operators follow the same prefix rule as "=". "abcdef" counts as equal to
    // "abc", so record 05 is kept by >= and <= but not by > or <.
    const Case cases[] = {
        {R"(PERSCTRL>="9999")", "01,04"}, {R"(NAZIV>="abc")", "01,02,03,04,05"},
        {R"(NAZIV>"abc")", "01,02,03"},   {R"(NAZIV<="abc")", "04,05,07"},
        {R"(NAZIV<"abc")", "07"},         {R"(DTOS(RACNDATU)<>"20240331")", "01,02,03,05"},
        {R"(ZNESEK>=1)", "01,02,05"},     {R"(ZNESEK<=0)", "03,04,07"},
        {R"(ZNESEK<>0)", "01,02,04,05"},  {R"(ZNESEK#0)", "01,02,04,05"},
        {R"(ZNESEK==12.5)", "01"},        {R"(KOLIC>=3)", "01,04,07"},
        {R"(KOLIC<=0)", "02,03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keptIds(c.expression), c.kept) << c.expression;

    // Here expression holds only the operator; the loop puts noNumber before it and KOLIC after
    // it. As such a value is unordered, just "<>" is true, and it is true for all six visible
    // records.
    const Case unordered[] = {
        {"=", ""},
        {"==", ""},
        {"<", ""},
        {"<=", ""},
        {">", ""},
        {">=", ""},
        {"<>", "01,02,03,04,05,07"},
    };
    for (const Case& c : unordered) {
        const std::string expression = noNumber + c.expression + "KOLIC";
        EXPECT_EQ(keptIds(expression), c.kept) << c.expression;
    }
    // Infinity by itself still has an order: it is greater than each KOLIC.
    EXPECT_EQ(keptIds(huge + ">KOLIC"), "01,02,03,04,05,07");
}

// A failed setQuery must return the message and leave the earlier filter at work, which the test
// checks after each bad expression.
TEST_F(ExpressionTest, InvalidExpressionsFailWithTheEngineTextAndKeepThePreviousQuery)
{
    // Besides broken syntax the list holds well-formed texts that must fail for their types: a
    // bare text field gives no logical result, a text cannot be compared with a number, DTOS wants
    // a date, and PLACAN=.T. compares logicals. LEFT lacks its second argument, and "1=1 2" has
    // something left over after a complete expression.
    const char* invalid[] = {
        "",
        "   ",
        "PERSCTRL",
        "PERSCTRL=",
        R"(NOSUCH="1")",
        "PERSCTRL=9999",
        R"(dtos(PERSCTRL)="1")",
        R"((PERSCTRL="9999")",
        R"(PERSCTRL="9999)",
        R"(ZNESEK+"a"="b")",
        R"(LEFT(NAZIV)="a")",
        R"(FOO(NAZIV))",
        R"(PERSCTRL="9999" .XOR. .T.)",
        R"(PERSCTRL @ "1")",
        "1=1 2",
        ".AND.",
        "PLACAN=.T.",
        R"(dtos(racndatu)>="20240101".and.)",
        "ZNESEK>",
    };
    // This filter is what must survive. It keeps 01 and 04, so a failure that cleared it would
    // show six records instead.
    ASSERT_TRUE(m_table->setQuery(R"(PERSCTRL="9999")").ok());
    for (const char* e : invalid) {
        auto s = m_table->setQuery(e);
        ASSERT_FALSE(s.ok()) << e;
        // The expression follows the blank line exactly as it was given, even when it is empty or
        // only blanks.
        EXPECT_EQ(s.message(), std::string("Invalid Query Expression\n\n") + e);
        EXPECT_EQ(column(*m_table, "ID"), (std::vector<std::string>{"01", "04"})) << e;
    }
}

TEST_F(ExpressionTest, ClearQueryShowsEveryRecordButTheDeleted)
{
    ASSERT_TRUE(m_table->setQuery(R"(PERSCTRL="9999")").ok());
    // Clearing the query lifts the filter only. Record 06 stays hidden because its deletion mark
    // is not part of the query.
    m_table->clearQuery();
    EXPECT_EQ(column(*m_table, "ID"),
              (std::vector<std::string>{"01", "02", "03", "04", "05", "07"}));
}

// Checks that compile itself returns an error for excessive input. It needs only the field list,
// so no table is created.
TEST(ExpressionLimits, DeepAndLongExpressionsAreRejectedNotCrashed)
{
    const std::vector<Field> fields = {field("A", 'C', 10), field("B", 'C', 254)};
    // Balanced and otherwise valid, so that the depth of 1000 parentheses is the only reason to
    // reject it.
    std::string nested = std::string(1000, '(') + "A=\"x\"" + std::string(1000, ')');
    std::string concat = "B"; // would build a text longer than 64 KB
    // The loop adds 300 to the first B, so the text would be 301 * 254 = 76454 bytes long, above
    // the 65536 of 64 KB.
    for (int i = 0; i < 300; ++i)
        concat += "+B";
    concat += "=\"x\"";
    std::string detail;
    // The third expression nests without parentheses: each "!" takes the rest as its operand, so a
    // limit that counts only parentheses would miss it.
    for (const std::string& e : {nested, concat, std::string(20000, '!') + ".T."}) {
        auto compiled = Expression::compile(e, fields, &detail);
        EXPECT_FALSE(compiled.ok());
        EXPECT_FALSE(detail.empty());
    }
}

} // namespace
} // namespace xbase::test
