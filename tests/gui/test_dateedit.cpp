// The date field: how it reads and shows dates.

#include "dateedit_fixture.h"
#include "desktop/FormFonts.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/ProgramFormats.h"
#include "tovo/gui/DateEdit.h"
#include "tovo/gui/EndDateDialog.h"
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

using dateedittest::DateEditTest;
using dateedittest::day;
using tovo::DateEdit;

namespace {

// Tables of typed texts, years and layouts drive parameterised tests of how the date field reads
// and shows dates. Each test builds a field, puts a text or date into it and compares what the
// field reports with the row. The recurring rule is that the field keeps a stored date beside its
// text: a valid text gives its own date, an invalid one falls back on the stored date. Many tests
// therefore store a known date before they set a text, and that order matters. Today's date comes
// from m_today in the fixture.
struct ParseCase
{
    const char* text;
    bool valid;
    QDate date; // expected date when valid; a null date means the date 0
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of ParseCase. Failures then show the text instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseTextTest : public DateEditTest, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(ParseTextTest, ReadsTextInDayFirstLayoutWithEpoch1940)
{
    const ParseCase& c = GetParam();
    DateEdit edit;
    edit.setEpoch(1940);
    const QDate stored = day(2001, 2, 3);
    // No row of the table yields 3 February 2001, so getting this date back proves the fallback on
    // the stored date and not a lucky reading of the text.
    ASSERT_TRUE(edit.setDate(stored).ok());
    edit.setText(QString::fromUtf8(c.text));

    EXPECT_EQ(edit.isValidDate(), c.valid) << c.text;
    const QDate expected = !c.valid ? stored : c.date;
    EXPECT_EQ(edit.date(), expected) << c.text;
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text)) << "reading Date changes nothing";
}

// With epoch 1940 a short year falls in 1940 to 2039: 39 gives 2039, 40 gives 1940 and 5 gives
// 2005. Years of three digits are refused, as are undivided texts of seven digits. Zeros stand for
// the date 0 only when day, month and year are all zero, so 00.03.2024 and 5.3.0000 fail. 65537 is
// 65536 + 1 and would pass as day 1 if it were cut to 16 bits.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParseTextTest,
    ::testing::Values(
        ParseCase{"05.03.2024", true, {2024, 3, 5}}, ParseCase{"5.3.2024", true, {2024, 3, 5}},
        ParseCase{"5.3.24", true, {2024, 3, 5}}, ParseCase{"050324", true, {2024, 3, 5}},
        ParseCase{"05032024", true, {2024, 3, 5}}, ParseCase{"5.3.99", true, {1999, 3, 5}},
        ParseCase{"5.3.39", true, {2039, 3, 5}}, ParseCase{"5.3.40", true, {1940, 3, 5}},
        ParseCase{"5.3.5", true, {2005, 3, 5}}, ParseCase{"5.3.202", false, {}},
        ParseCase{"5.3.", false, {}}, ParseCase{".5.3.24", false, {}},
        ParseCase{"5..3.24", false, {}}, ParseCase{"5.3", false, {}},
        ParseCase{"5.123.24", false, {}}, ParseCase{"0503202", false, {}},
        ParseCase{"5.3.2024.1", false, {}}, ParseCase{"31.02.2024", false, {}},
        ParseCase{"29.02.2024", true, {2024, 2, 29}}, ParseCase{"29.02.2023", false, {}},
        ParseCase{"29.2.00", true, {2000, 2, 29}}, ParseCase{"", true, {}},
        ParseCase{"00.00.0000", true, {}}, ParseCase{"000000", true, {}},
        ParseCase{"05.03.20245", false, {}}, ParseCase{"11111111111", false, {}},
        ParseCase{"65537.1.24", false, {}}, ParseCase{"1.1.12345", false, {}},
        ParseCase{"5a.3.24", false, {}}, ParseCase{"5/3/24", false, {}},
        ParseCase{"00.03.2024", false, {}}, ParseCase{"05.13.2024", false, {}},
        ParseCase{"5.3.0000", false, {}}, ParseCase{"01.01.0001", true, {1, 1, 1}},
        ParseCase{"31.12.9999", true, {9999, 12, 31}}, ParseCase{"0503240", false, {}}));

struct LeapCase
{
    int year;
    bool leap;
};

void PrintTo(const LeapCase& c, std::ostream* os)
{
    *os << c.year;
}

class LeapYearTest : public DateEditTest, public ::testing::WithParamInterface<LeapCase>
{
};

TEST_P(LeapYearTest, TwentyNinthOfFebruaryOnlyInLeapYears)
{
    DateEdit edit;
    // The year is padded to four digits, so year 4 becomes 29.02.0004. Unpadded it would be a
    // short year and the epoch would move it to another century.
    edit.setText(QStringLiteral("29.02.%1").arg(GetParam().year, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(edit.isValidDate(), GetParam().leap) << GetParam().year;
    // The 28th serves as the control: it must be valid in each of these years, so a refused 29th
    // is due to the leap rule and not to the year itself.
    edit.setText(QStringLiteral("28.02.%1").arg(GetParam().year, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(edit.isValidDate()) << GetParam().year;
}

// 1900 and 2100 divide by 100 but not by 400 and so are common years; 2000 and 2400 divide by 400
// and are leap years.
INSTANTIATE_TEST_SUITE_P(Calendar, LeapYearTest,
                         ::testing::Values(LeapCase{1900, false}, LeapCase{2000, true},
                                           LeapCase{2023, false}, LeapCase{2024, true},
                                           LeapCase{2100, false}, LeapCase{2400, true},
                                           LeapCase{4, true}));

TEST_F(DateEditTest, ZeroTextsAreInvalidWhenZeroDateIsNotValid)
{
    DateEdit edit;
    edit.setZeroDateIsValid(false);
    // These three texts are valid in the ParseTextTest table; the switch above alone turns them
    // into invalid ones.
    for (const char* text : {"", "00.00.0000", "000000"}) {
        edit.setText(QString::fromLatin1(text));
        EXPECT_FALSE(edit.isValidDate()) << text;
    }
}

struct EpochCase
{
    int year;
    int epoch;
    const char* text;
    QDate date;
};

void PrintTo(const EpochCase& c, std::ostream* os)
{
    *os << c.year << " " << c.text;
}

class EpochTest : public DateEditTest, public ::testing::WithParamInterface<EpochCase>
{
};

TEST_P(EpochTest, WindowFollowsTheCurrentYear)
{
    const EpochCase& c = GetParam();
    EXPECT_EQ(tovo::defaultEpoch(c.year), c.epoch);
    // The year is moved before the field is built, because the field must report the matching
    // epoch with no call of setEpoch.
    m_today = QDate(c.year, 7, 1);
    DateEdit edit;
    EXPECT_EQ(edit.epoch(), c.epoch);
    edit.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(edit.date(), c.date) << c.text;
}

// The rows pin both sides of each change: 2025 still has 1940 and 2026 has 1950, 2034 still has
// 1950 and 2035 has 1960. The epoch is the first year of the window, so in 2026 the short year 50
// means 1950 while 45 means 2045.
INSTANTIATE_TEST_SUITE_P(Years, EpochTest,
                         ::testing::Values(EpochCase{2015, 1940, "1.1.40", {1940, 1, 1}},
                                           EpochCase{2025, 1940, "1.1.45", {1945, 1, 1}},
                                           EpochCase{2025, 1940, "1.1.39", {2039, 1, 1}},
                                           EpochCase{2026, 1950, "1.1.45", {2045, 1, 1}},
                                           EpochCase{2026, 1950, "1.1.50", {1950, 1, 1}},
                                           EpochCase{2034, 1950, "1.1.49", {2049, 1, 1}},
                                           EpochCase{2035, 1960, "1.1.55", {2055, 1, 1}}));

TEST_F(DateEditTest, EpochOutsideItsRangeIsIgnored)
{
    DateEdit edit;
    for (const auto& [assigned, expected] :
         std::vector<std::pair<int, int>>{{1899, 1940}, {2101, 1940}, {1900, 1900}, {2100, 2100}}) {
        // Back to 1940 in each round, so that an ignored value shows as 1940 and not as what the
        // round before left behind. The limits 1900 and 2100 are themselves accepted.
        edit.setEpoch(1940);
        edit.setEpoch(assigned);
        EXPECT_EQ(edit.epoch(), expected) << assigned;
    }
}

TEST_F(DateEditTest, ConstructionShowsTodayInProgramLayout)
{
    DateEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("15.06.2025"));
    EXPECT_EQ(edit.date(), m_today);
    EXPECT_TRUE(edit.followsProgramFormat());
    // The empty format is not what makes the field day-first: LayoutTest shows that an empty
    // format means year-first once the field stops following the program.
    EXPECT_TRUE(edit.dateFormat().isEmpty());
    EXPECT_EQ(edit.blankDate(), QStringLiteral("00.00.0000"));
}

struct LayoutCase
{
    const char* format;
    const char* shown;
    const char* blank;
    const char* typed;
    bool valid;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << '"' << c.format << "\" " << c.typed;
}

class LayoutTest : public DateEditTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(LayoutTest, FirstLetterSelectsTheLayout)
{
    const LayoutCase& c = GetParam();
    DateEdit edit;
    edit.setEpoch(1940);
    edit.setDateFormat(QStringLiteral("m")); // ignored while the program format rules
    EXPECT_EQ(edit.blankDate(), QStringLiteral("00.00.0000"));
    edit.setFollowsProgramFormat(false);
    edit.setDateFormat(QString::fromLatin1(c.format));
    ASSERT_TRUE(edit.setDate(day(2024, 3, 5)).ok());
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(edit.blankDate(), QString::fromLatin1(c.blank));
    edit.setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(edit.isValidDate(), c.valid) << c.typed;
    if (c.valid) {
        // The stored date already equals the expected one, so a text that was not read would go
        // unnoticed. Storing another date rules that out, and since it also rewrites the text, the
        // typed text has to be set again.
        ASSERT_TRUE(edit.setDate(day(2000, 1, 1)).ok());
        edit.setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.date(), day(2024, 3, 5)) << c.typed;
    }
    edit.setFollowsProgramFormat(true);
    EXPECT_EQ(edit.blankDate(), QStringLiteral("00.00.0000"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(LayoutCase{"d", "05.03.2024", "00.00.0000", "5.3.24", true},
                      LayoutCase{"M", "03.05.2024", "00.00.0000", "3.5.24", true},
                      LayoutCase{"m", "03.05.2024", "00.00.0000", "030524", true},
                      LayoutCase{"y", "2024.03.05", "0000.00.00", "2024.3.5", true},
                      LayoutCase{"", "2024.03.05", "0000.00.00", "24.3.5", true},
                      LayoutCase{"Y", "2024.03.05", "0000.00.00", "20240305", true},
                      LayoutCase{"y", "2024.03.05", "0000.00.00", "240305", true},
                      LayoutCase{"y", "2024.03.05", "0000.00.00", "202.3.5", false},
                      LayoutCase{"d", "05.03.2024", "00.00.0000", "5.3.202", false}));

TEST_F(DateEditTest, AssigningARefusedDateFailsAndKeepsTheStoredDate)
{
    DateEdit edit;
    ASSERT_TRUE(edit.setDate(day(2024, 3, 10)).ok());
    edit.setZeroDateIsValid(false);
    const platform::Status zero = edit.setDate(QDate());
    ASSERT_FALSE(zero.ok()) << "no error for the date 0";
    EXPECT_EQ(zero.message(), "Invalid Date: 00.00.0000");
    // The check returns true to accept a date. This one refuses everything from 1 April 2024 on,
    // so the stored 10 March still passes.
    edit.setDateCheck([](DateEdit*, QDate d) { return d < day(2024, 4, 1); });
    const platform::Status refused = edit.setDate(day(2024, 4, 5));
    ASSERT_FALSE(refused.ok()) << "no error for a refused date";
    EXPECT_EQ(refused.message(), "Invalid Date: 05.04.2024");
    EXPECT_EQ(edit.date(), day(2024, 3, 10));
    EXPECT_EQ(edit.text(), QStringLiteral("10.03.2024"));
    // 05.04.2024 is a proper calendar date, so only the check can make it invalid here.
    edit.setText(QStringLiteral("05.04.2024"));
    EXPECT_FALSE(edit.isValidDate()) << "the acceptance test also judges typed texts";
}

// One key pressed on a field in a given state.

} // namespace
