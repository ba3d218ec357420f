/*
 * Drives a date entry field and the modal prompt that contains one, checking how typed text
 * becomes a stored date and when it is refused. DateEditTest puts its own clock, error report and
 * beep into class-wide hooks of TaDateEdit, so tests read today's date, the errors and the beep
 * count from the fixture. The parameterised suites feed one table row per test through the field,
 * by setText, by key events or by moving the focus. Many of them rely on Date() falling back on
 * the stored date when the text is invalid. The prompt tests queue their actions on a timer before
 * askEndDate blocks.
 */
#include "desktop/FormFonts.h"
#include "tovo/prepare/DateValue.h"
#include "tovo/prepare/ProgramFormats.h"
#include "tovo/shell/aDateEdit.h"
#include "tovo/shell/pKoncnDatum.h"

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

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using tovo::TaDateEdit;
using tovo::TDateTime;

namespace {

// Uses the same conversion as the expectations built from a QDate, so comparing the result with
// Date() for equality is exact.
TDateTime day(int y, int m, int d)
{
    return tovo::fromQDate(QDate(y, m, d));
}

// Fixes today's date, records error reports and beeps, and restores the program-wide
// formats afterwards.
class DateEditTest : public ::testing::Test
{
protected:
    // The hooks belong to the class, not to one field, so they must be in place before a test
    // builds its TaDateEdit. The clock reads m_today at each call, which lets a test change the
    // date after SetUp.
    void SetUp() override
    {
        // A copy, not a reference: programFormats() gives access to the one program-wide object,
        // which TearDown assigns back.
        m_savedFormats = tovo::programFormats();
        TaDateEdit::setClock([this] { return m_today; });
        TaDateEdit::setErrorReport([this](QWidget*, const QString& text) { errors << text; });
        TaDateEdit::setBeep([this] { ++beeps; });
    }
    // The lambdas hold `this`, and the hooks outlive the fixture. They have to be replaced here,
    // or a field in a later test would call into a destroyed object.
    void TearDown() override
    {
        TaDateEdit::setClock({});
        TaDateEdit::setErrorReport({});
        TaDateEdit::setBeep({});
        tovo::programFormats() = m_savedFormats;
    }

    // The default year 2025 gives the epoch 1940, so with this date two-digit years run from 1940
    // to 2039.
    QDate m_today{2025, 6, 15};
    QStringList errors;
    int beeps = 0;

private:
    tovo::ProgramFormats m_savedFormats;
};

// One text and what the field should make of it; `date` is ignored when `valid` is false.
struct ParseCase
{
    const char* text;
    bool valid;
    QDate date; // expected date when valid; a null date means the date 0
};

// GoogleTest finds this overload through the namespace of the parameter type and prints the text
// instead of the raw bytes of the struct. It has to stay in the same namespace as ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

// The parameter interface is mixed in beside the fixture, so each table row gets its own SetUp and
// TearDown and starts with no errors and no beeps.
class ParseTextTest : public DateEditTest, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(ParseTextTest, ReadsTextInDayFirstLayoutWithEpoch1940)
{
    const ParseCase& c = GetParam();
    TaDateEdit edit;
    edit.setEpoch(1940);
    // A marker date that no row of the table expects. If Date() returns it, the text was refused
    // and the stored date was used.
    const TDateTime stored = day(2001, 2, 3);
    edit.setDate(stored);
    edit.setText(QString::fromUtf8(c.text));

    EXPECT_EQ(edit.IsValidDate(), c.valid) << c.text;
    // Three outcomes: refused text leaves the marker date, an accepted text with a null QDate
    // means 0, and the rest is converted. So "5.3." expects 3 February 2001, "000000" expects 0,
    // and "5.3.24" expects 5 March 2024.
    const TDateTime expected = !c.valid ? stored : c.date.isNull() ? 0 : tovo::fromQDate(c.date);
    EXPECT_EQ(edit.Date(), expected) << c.text;
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text)) << "reading Date changes nothing";
}

// With the epoch 1940 the short year 39 becomes 2039 and 40 becomes 1940. Without separators six
// or eight digits are accepted, and seven are refused. A year of three digits is refused, one of a
// single digit is not. 65537 is 65536 + 1, so a day cut down to 16 bits would wrongly pass as 1. A
// zero date needs all its parts to be zero: "00.03.2024" and "5.3.0000" are refused.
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

// Checks both sides of the boundary: 28 February must pass in every listed year, so a refusal of
// the 29th comes from the leap rule and not from the year itself.
TEST_P(LeapYearTest, TwentyNinthOfFebruaryOnlyInLeapYears)
{
    TaDateEdit edit;
    // The year is padded to four digits, so year 4 is typed as "29.02.0004". Unpadded, it would be
    // a short year and be moved into the epoch's window, as "5.3.5" is read as 2005.
    edit.setText(QStringLiteral("29.02.%1").arg(GetParam().year, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(edit.IsValidDate(), GetParam().leap) << GetParam().year;
    edit.setText(QStringLiteral("28.02.%1").arg(GetParam().year, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(edit.IsValidDate()) << GetParam().year;
}

// 1900 and 2100 are divisible by 100 but not by 400 and have no 29 February; 2000 and 2400 are
// divisible by 400 and have one.
INSTANTIATE_TEST_SUITE_P(Calendar, LeapYearTest,
                         ::testing::Values(LeapCase{1900, false}, LeapCase{2000, true},
                                           LeapCase{2023, false}, LeapCase{2024, true},
                                           LeapCase{2100, false}, LeapCase{2400, true},
                                           LeapCase{4, true}));

// These three texts are accepted by a field left at its defaults, as the table above shows.
// Turning the flag off must refuse both the empty text and the written zeros, with or without
// separators.
TEST_F(DateEditTest, ZeroTextsAreInvalidWhenZeroDateIsNotValid)
{
    TaDateEdit edit;
    edit.setZeroDateIsValid(false);
    for (const char* text : {"", "00.00.0000", "000000"}) {
        edit.setText(QString::fromLatin1(text));
        EXPECT_FALSE(edit.IsValidDate()) << text;
    }
}

// A current year, the epoch it should lead to, and a text with a short year whose century depends
// on that epoch.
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
    EXPECT_EQ(TaDateEdit::defaultEpoch(c.year), c.epoch);
    // The clock is moved before the field is built, so that the field never sees the fixture's
    // default year. The static defaultEpoch() above takes the year as an argument and does not
    // depend on this.
    m_today = QDate(c.year, 7, 1);
    TaDateEdit edit;
    EXPECT_EQ(edit.Epoch(), c.epoch);
    edit.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(edit.Date(), tovo::fromQDate(c.date)) << c.text;
}

// The rows sit at the edges of the steps: 2025 still gives 1940, 2026 gives 1950, 2034 still 1950
// and 2035 already 1960. The same text changes its century with the step: "1.1.45" is 1945 when
// typed in 2025 and 2045 when typed in 2026.
INSTANTIATE_TEST_SUITE_P(Years, EpochTest,
                         ::testing::Values(EpochCase{2015, 1940, "1.1.40", {1940, 1, 1}},
                                           EpochCase{2025, 1940, "1.1.45", {1945, 1, 1}},
                                           EpochCase{2025, 1940, "1.1.39", {2039, 1, 1}},
                                           EpochCase{2026, 1950, "1.1.45", {2045, 1, 1}},
                                           EpochCase{2026, 1950, "1.1.50", {1950, 1, 1}},
                                           EpochCase{2034, 1950, "1.1.49", {2049, 1, 1}},
                                           EpochCase{2035, 1960, "1.1.55", {2055, 1, 1}}));

// The accepted range is 1900 to 2100 with both ends included. A value outside it leaves the former
// epoch and raises no error.
TEST_F(DateEditTest, EpochOutsideItsRangeIsIgnored)
{
    TaDateEdit edit;
    for (const auto& [assigned, expected] :
         std::vector<std::pair<int, int>>{{1899, 1940}, {2101, 1940}, {1900, 1900}, {2100, 2100}}) {
        // Set anew in each round, so that an ignored value shows up as 1940 and not as whatever
        // the previous round left behind.
        edit.setEpoch(1940);
        edit.setEpoch(assigned);
        EXPECT_EQ(edit.Epoch(), expected) << assigned;
    }
}

// A new field already holds a date, taken from the clock hook. Tests that need an empty or another
// date must set it themselves.
TEST_F(DateEditTest, ConstructionShowsTodayInProgramLayout)
{
    TaDateEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("15.06.2025"));
    EXPECT_EQ(edit.Date(), tovo::fromQDate(m_today));
    EXPECT_TRUE(edit.UseOSDateFormat());
    EXPECT_TRUE(edit.DateFormat().isEmpty());
    EXPECT_EQ(edit.blankDate(), QStringLiteral("00.00.0000"));
}

// `typed` has to mean 5 March 2024 in the layout chosen by `format` whenever `valid` is true,
// because the test compares with that one date.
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

// Follows one field through three states: the program's layout, which overrides its own format,
// then its own layout for showing and reading, and finally the program's layout again.
TEST_P(LayoutTest, FirstLetterSelectsTheLayout)
{
    const LayoutCase& c = GetParam();
    TaDateEdit edit;
    edit.setEpoch(1940);
    edit.setDateFormat(QStringLiteral("m")); // ignored while the program format rules
    EXPECT_EQ(edit.blankDate(), QStringLiteral("00.00.0000"));
    edit.setUseOSDateFormat(false);
    edit.setDateFormat(QString::fromLatin1(c.format));
    edit.setDate(day(2024, 3, 5));
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(edit.blankDate(), QString::fromLatin1(c.blank));
    edit.setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(edit.IsValidDate(), c.valid) << c.typed;
    if (c.valid) {
        // Stores a different date first. Otherwise 5 March 2024 would still be stored from above,
        // and a text that failed to parse would return the expected date all the same.
        edit.setDate(day(2000, 1, 1));
        edit.setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.Date(), day(2024, 3, 5)) << c.typed;
    }
    edit.setUseOSDateFormat(true);
    EXPECT_EQ(edit.blankDate(), QStringLiteral("00.00.0000"));
}

// The case of the letter does not matter, and an empty format means year first. The same digits
// change their meaning with the layout: "030524" is 5 March under "m". Year first accepts short
// years as well, so "240305" and "24.3.5" are read as 2024, while a three-digit year is refused in
// either position.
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

// Two independent reasons for a refusal are tried, the zero flag and the OnCheckDate handler. Both
// throw from setDate, and neither may touch the stored date or the shown text.
TEST_F(DateEditTest, AssigningARefusedDateThrowsAndKeepsTheStoredDate)
{
    TaDateEdit edit;
    edit.setDate(day(2024, 3, 10));
    edit.setZeroDateIsValid(false);
    try {
        edit.setDate(0);
        FAIL() << "no error for the date 0";
    } catch (const tovo::DateEditError& error) {
        // The message writes the refused date in the field's layout, so the date 0 appears as the
        // blank template.
        EXPECT_EQ(error.message(), QStringLiteral("Invalid Date: 00.00.0000"));
    }
    // Accepts dates before 1 April 2024 only. 5 April is a real calendar day, so its refusal, as a
    // value and later as a typed text, can come only from this handler.
    edit.setOnCheckDate([](TaDateEdit*, TDateTime d) { return d < day(2024, 4, 1); });
    try {
        edit.setDate(day(2024, 4, 5));
        FAIL() << "no error for a refused date";
    } catch (const tovo::DateEditError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid Date: 05.04.2024"));
    }
    EXPECT_EQ(edit.Date(), day(2024, 3, 10));
    EXPECT_EQ(edit.text(), QStringLiteral("10.03.2024"));
    edit.setText(QStringLiteral("05.04.2024"));
    EXPECT_FALSE(edit.IsValidDate()) << "the acceptance test also judges typed texts";
}

// One key pressed on a field in a given state.
struct KeyCase
{
    // The name identifies the row in failure messages; it has no influence on the key that is
    // sent.
    const char* name;
    QDate stored;      // null: the date 0
    const char* text;  // text before the key
    int caret;         // caret position; -1 selects the whole text
    QString key;       // the character typed; "esc" and "bksp" for those keys
    const char* after; // expected text
    QDate storedAfter; // null: the date 0
    bool beep;
    bool refuseNextDay; // OnCheckDate refuses 11.03.2024
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyTableTest : public DateEditTest, public ::testing::WithParamInterface<KeyCase>
{
};

// Stored date and shown text are set separately, because several keys start from the stored date
// and not from what is on display. "plus from stored" shows 15.03.2024 over a stored 10 March and
// must arrive at 11.03.2024.
TEST_P(KeyTableTest, KeyActsAsTheTableSays)
{
    const KeyCase& c = GetParam();
    m_today = QDate(2025, 6, 15);
    TaDateEdit edit;
    if (c.refuseNextDay) {
        edit.setOnCheckDate([](TaDateEdit*, TDateTime d) { return d != day(2024, 3, 11); });
    }
    // Must come before setText: setDate rewrites the text, while setText leaves the stored date
    // alone.
    edit.setDate(c.stored.isNull() ? 0 : tovo::fromQDate(c.stored));
    edit.setText(QString::fromUtf8(c.text));
    if (c.caret < 0) {
        edit.selectAll();
    } else {
        edit.setCursorPosition(c.caret);
    }
    if (c.key == QLatin1String("esc")) {
        QTest::keyClick(&edit, Qt::Key_Escape);
    } else if (c.key == QLatin1String("bksp")) {
        QTest::keyClick(&edit, Qt::Key_Backspace);
    } else {
        // Sent as a bare event without a real key code, so the field can judge only the character.
        // This also allows characters that no key of a test keyboard would give.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.key);
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(beeps, c.beep ? 1 : 0) << c.name;
    // Makes the stored date visible: an empty text is invalid once zero dates are not allowed, so
    // Date() has to return what is stored. The text and the beeps are checked before this, since
    // it overwrites the text.
    edit.setText(QString());
    edit.setZeroDateIsValid(false); // so that Date falls back on the stored date
    EXPECT_EQ(edit.Date(), c.storedAfter.isNull() ? 0 : tovo::fromQDate(c.storedAfter)) << c.name;
    EXPECT_TRUE(errors.isEmpty()) << c.name;
}

const QDate k10March(2024, 3, 10);

// "*" stores today at once, while "/" empties only the text and leaves 10 March stored. A digit
// typed into a full ten-character text drops everything from the caret on, so "05.03.2024" with
// the caret at 2 and "7" becomes "057"; a nine-character text has room, and the digit is inserted.
// "+" beeps on an invalid text or without a date, but stays silent when OnCheckDate refuses the
// next day.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(
        KeyCase{"esc restores", k10March, "15.0", 4, "esc", "10.03.2024", k10March, false, false},
        KeyCase{"esc blank inactive", {}, "15.0", 4, "esc", "", {}, false, false},
        KeyCase{"star today", k10March, "1", 1, "*", "15.06.2025", {2025, 6, 15}, false, false},
        KeyCase{"slash empties", k10March, "10.03.2024", 3, "/", "", k10March, false, false},
        KeyCase{"plus from stored",
                k10March,
                "15.03.2024",
                2,
                "+",
                "11.03.2024",
                {2024, 3, 11},
                false,
                false},
        KeyCase{"minus from stored",
                k10March,
                "15.03.2024",
                2,
                "-",
                "09.03.2024",
                {2024, 3, 9},
                false,
                false},
        KeyCase{"plus on invalid text", k10March, "15.03.", 6, "+", "15.03.", k10March, true,
                false},
        KeyCase{"plus without date", {}, "", 0, "+", "", {}, true, false},
        KeyCase{"plus refused", k10March, "10.03.2024", 2, "+", "10.03.2024", k10March, false,
                true},
        KeyCase{"digit cuts full text", k10March, "05.03.2024", 2, "7", "057", k10March, false,
                false},
        KeyCase{"digit replaces selection", k10March, "05.03.2024", -1, "7", "7", k10March, false,
                false},
        KeyCase{"digit inserts", k10March, "05.3.2024", 3, "0", "05.03.2024", k10March, false,
                false},
        KeyCase{"separator", k10March, "05", 2, ".", "05.", k10March, false, false},
        KeyCase{"letter refused", k10March, "05", 2, "a", "05", k10March, true, false},
        KeyCase{"blank refused", k10March, "05", 2, " ", "05", k10March, true, false},
        KeyCase{"latin-1 refused", k10March, "05", 2, QString(QChar(0xE9)), "05", k10March, true,
                false},
        KeyCase{"wide refused", k10March, "05", 2, QString(QChar(0x10C)), "05", k10March, true,
                false},
        KeyCase{"backspace passes", k10March, "05.03", 5, "bksp", "05.0", k10March, false, false}));

// An editing, navigation or clipboard key, with the text X11 gives it (Delete as U+007F,
// the control-letter short-cuts as control characters), on the field holding 05.03.2024.
struct EditKeyCase
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString keyText;
    // With a length of 0 this is just the caret position. Positions count characters from 0, so 6
    // is the start of the year in 05.03.2024.
    int selectFrom; // caret, or start of the selection
    int selectLength;
    const char* clipboardBefore;
    const char* after;
    int caretAfter;
    const char* selectedAfter;
    const char* clipboardAfter;
};

void PrintTo(const EditKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditKeyTest : public DateEditTest, public ::testing::WithParamInterface<EditKeyCase>
{
};

// Guards the line between refused characters and editing keys: some of these events carry text
// that is neither a digit nor a separator, yet they must do their normal work without a beep.
TEST_P(EditKeyTest, WorksAsInAnyLineEdit)
{
    const EditKeyCase& c = GetParam();
    TaDateEdit edit;
    edit.setDate(day(2024, 3, 5));
    ASSERT_EQ(edit.text(), QStringLiteral("05.03.2024"));
    // The clipboard is shared by all rows, so it is set each time. Otherwise the result of an
    // earlier copy or cut could satisfy or spoil the check at the end.
    QApplication::clipboard()->setText(QString::fromUtf8(c.clipboardBefore));
    edit.setSelection(c.selectFrom, c.selectLength);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.keyText);
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.after));
    EXPECT_EQ(edit.cursorPosition(), c.caretAfter);
    EXPECT_EQ(edit.selectedText(), QString::fromUtf8(c.selectedAfter));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.clipboardAfter));
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(errors.isEmpty());
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// The expected texts follow from the ten characters of 05.03.2024. Removing four from position 2
// takes out ".03." and leaves "052024"; cutting three from 0 puts "05." on the clipboard and
// leaves "03.2024". Pasting "12" over the first two gives "12.03.2024", with the caret behind the
// pasted part.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    ::testing::Values(
        EditKeyCase{"delete", Qt::Key_Delete, kNone, "\x7F", 0, 0, "", "5.03.2024", 0, "", ""},
        EditKeyCase{"delete selection", Qt::Key_Delete, kNone, "\x7F", 2, 4, "", "052024", 2, "",
                    ""},
        EditKeyCase{"delete without text", Qt::Key_Delete, kNone, "", 9, 0, "", "05.03.202", 9, "",
                    ""},
        EditKeyCase{"backspace", Qt::Key_Backspace, kNone, "\b", 2, 0, "", "0.03.2024", 1, "", ""},
        EditKeyCase{"left", Qt::Key_Left, kNone, "", 2, 0, "", "05.03.2024", 1, "", ""},
        EditKeyCase{"right", Qt::Key_Right, kNone, "", 2, 0, "", "05.03.2024", 3, "", ""},
        EditKeyCase{"home", Qt::Key_Home, kNone, "", 5, 0, "", "05.03.2024", 0, "", ""},
        EditKeyCase{"end", Qt::Key_End, kNone, "", 5, 0, "", "05.03.2024", 10, "", ""},
        EditKeyCase{"shift end", Qt::Key_End, kShift, "", 6, 0, "", "05.03.2024", 10, "2024", ""},
        EditKeyCase{"select all", Qt::Key_A, kCtrl, "\x01", 3, 0, "", "05.03.2024", 10,
                    "05.03.2024", ""},
        EditKeyCase{"copy", Qt::Key_C, kCtrl, "\x03", 0, 2, "", "05.03.2024", 2, "05", "05"},
        EditKeyCase{"cut", Qt::Key_X, kCtrl, "\x18", 0, 3, "", "03.2024", 0, "", "05."},
        EditKeyCase{"paste", Qt::Key_V, kCtrl, "\x16", 0, 2, "12", "12.03.2024", 2, "", "12"},
        // Some platforms leave the letter in the text of a short-cut.
        EditKeyCase{"paste with its letter", Qt::Key_V, kCtrl, "v", 0, 2, "31", "31.03.2024", 2, "",
                    "31"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in the names of parameterised
        // tests, so "shift end" becomes "shift_end". The names must also differ from each other.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A window with the date field and a second field to move the focus to.
class FocusTest : public DateEditTest
{
protected:
    // The base SetUp runs first, because the field built here already asks the clock hook for
    // today. The asserts make sure the window is active and the field has the focus, without which
    // the focus tests would prove nothing.
    void SetUp() override
    {
        DateEditTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        edit = new TaDateEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
    }

    // Owns both fields as their parent. It is destroyed after TearDown, when the hooks no longer
    // point to this fixture.
    QWidget window;
    TaDateEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

// The date 0 has two appearances: the template while the field has the focus, and nothing when it
// has not. The template must therefore not be taken for an invalid text on leaving, and Clear() on
// the unfocused field shows an empty text.
TEST_F(FocusTest, BlankTemplateOnlyWhileActiveControl)
{
    edit->setDate(0);
    EXPECT_EQ(edit->text(), QStringLiteral("00.00.0000"));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QString()) << "leaving with the template shows nothing";
    edit->Clear();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(edit->Date(), 0);
}

// `refused` decides where the focus ends up; `shownAfter` is the rewritten date when accepted, or
// the typed text unchanged when refused.
struct LeaveCase
{
    const char* typed;
    bool refused;
    const char* shownAfter;
    QDate storedAfter; // null: the date 0
};

void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
}

class LeaveTest : public FocusTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(LeaveTest, LeavingAcceptsOrRefusesTheText)
{
    const LeaveCase& c = GetParam();
    edit->setDate(day(2024, 3, 10));
    // The first typed key replaces the whole selected date, so the field then holds only what the
    // row types.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    EXPECT_EQ(edit->text(), QString::fromLatin1(c.shownAfter));
    // A refusal brings the focus back and reports one error that quotes the typed text, unlike the
    // message of setDate, which writes a date. The text colour is back to the valid one although
    // the wrong text is still shown.
    if (c.refused) {
        EXPECT_TRUE(edit->hasFocus());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.front(), QStringLiteral("Invalid Date: \"%1\"").arg(c.typed));
        EXPECT_EQ(edit->palette().color(QPalette::Text), edit->ColorTextOK());
    } else {
        EXPECT_TRUE(other->hasFocus());
        EXPECT_TRUE(errors.isEmpty());
    }
    // "x" can never be a date, so Date() returns the stored one. This shows that an accepted text
    // was really stored on leaving and a refused one was not.
    edit->setText(QStringLiteral("x"));
    EXPECT_EQ(edit->Date(), c.storedAfter.isNull() ? 0 : tovo::fromQDate(c.storedAfter));
    QApplication::processEvents();
    EXPECT_LE(errors.size(), 1) << "the refusal does not repeat by itself";
}

// Accepted short forms are rewritten in full, so "5.3.24" becomes "05.03.2024". For "/" the stored
// date ends as 0: the key alone only empties the text, and leaving the field stores the result.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeaveTest,
    ::testing::Values(LeaveCase{"5.3.24", false, "05.03.2024", {2024, 3, 5}},
                      LeaveCase{"050324", false, "05.03.2024", {2024, 3, 5}},
                      LeaveCase{"/", false, "", {}}, LeaveCase{"5.3.", true, "5.3.", {2024, 3, 10}},
                      LeaveCase{"31.02.2024", true, "31.02.2024", {2024, 3, 10}}));

// With a handler set, the field neither reports an error nor takes the focus back; the handler is
// called once and decides what happens next.
TEST_F(FocusTest, InvalidDateHandlerReplacesTheError)
{
    int calls = 0;
    edit->setOnInvalidDate([&calls](TaDateEdit*) { ++calls; });
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("5.3."));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(other->hasFocus());
}

// The colour is judged after each change, without leaving the field: "5.3" is incomplete and red,
// and ".24" completes it to a valid date and turns it black.
TEST_F(FocusTest, TextColourFollowsValidity)
{
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("5.3"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));
    QTest::keyClicks(edit, QStringLiteral(".24"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
}

// The field as the framework draws it, to measure the room it leaves for the text.
class MeasuredDateEdit final : public TaDateEdit
{
public:
    using TaDateEdit::TaDateEdit;

    // The width in which the text is drawn: the contents rectangle of the style, less the
    // text margins, the two pixels a line edit keeps on each side and the caret's pixel.
    int textRoom() const
    {
        // initStyleOption is protected in QLineEdit, which is why measuring needs a derived class.
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        return contents.width() - textMargins().left() - textMargins().right() - 2 * 2 - 1;
    }
};

TEST_F(DateEditTest, WidthFitsTheTemplateAndOneDigitExactly)
{
    // No layout: the width is the field's own doing.
    QWidget window;
    window.resize(400, 120);
    auto* edit = new MeasuredDateEdit(&window);
    edit->move(10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto needed = [edit](const char* text) {
        return edit->fontMetrics().horizontalAdvance(QString::fromLatin1(text));
    };
    // The template has ten characters, and the eleventh is the spare digit. The comparison is for
    // equality, so a field that is too wide fails as well as one that is too narrow.
    EXPECT_EQ(edit->textRoom(), needed("00.00.00000"));

    QFont bigger = edit->font();
    bigger.setPointSize(bigger.pointSize() * 3);
    edit->setFont(bigger);
    EXPECT_EQ(edit->textRoom(), needed("00.00.00000")) << "a font change fits the width again";

    edit->setUseOSDateFormat(false);
    edit->setDateFormat(QStringLiteral("y"));
    // The spare digit counts here too, on top of the ten characters of 0000.00.00. Only the order
    // of digits and dots differs, so the width follows the template in use.
    EXPECT_EQ(edit->textRoom(), needed("0000.00.000")) << "the year-first template";

    // The colour feedback changes the palette, never the width.
    const int width = edit->width();
    // An incomplete date, so the field switches to its colour for invalid text.
    edit->setText(QStringLiteral("5.3"));
    EXPECT_EQ(edit->width(), width);
}

} // namespace

namespace {

// `answered` says whether askEndDate returns a value at all; `answer` matters only then.
struct PromptCase
{
    const char* name;
    const char* typed; // nullptr: leave the field as it is
    bool confirm;      // "V redu" (else the close box)
    bool answered;
    QDate answer; // null: the date 0
};

void PrintTo(const PromptCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndDatePromptTest : public DateEditTest, public ::testing::WithParamInterface<PromptCase>
{
};

// The prompt runs its own modal loop; the operator's actions are queued before it starts.
TEST_P(EndDatePromptTest, ReturnsTheDateOnlyForVRedu)
{
    const PromptCase& c = GetParam();
    bool stayedOpenOnInvalid = false;
    // Fires once the prompt's modal loop is running, since askEndDate does not return before the
    // prompt is closed. For the same reason the lambda may use the local variables by reference.
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<TfKoncniDatum*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Vnos mejnega datuma dokumentov"));
        auto* field = prompt->findChild<TaDateEdit*>(QStringLiteral("KoncniDatum"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("10.03.2024"));
        auto* ok = prompt->findChild<QPushButton*>(QStringLiteral("Button1"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("V redu"));
        if (c.typed) {
            field->setText(QString::fromLatin1(c.typed));
        }
        if (!c.confirm) {
            prompt->close();
            return;
        }
        ok->click();
        // An invalid text keeps the prompt open after the click. It has to be closed here, or the
        // modal loop would go on and askEndDate would never return.
        if (prompt->isVisible()) {
            stayedOpenOnInvalid = true;
            prompt->close();
        }
    });
    const std::optional<TDateTime> answer = tovo::askEndDate(nullptr, day(2024, 3, 10));
    ASSERT_EQ(answer.has_value(), c.answered) << c.name;
    if (c.answered) {
        // An empty field is an answer, the date 0, and differs from closing the prompt, which
        // gives no value.
        EXPECT_EQ(*answer, c.answer.isNull() ? 0 : tovo::fromQDate(c.answer)) << c.name;
    }
    // True only for a typed text that was confirmed and still gave no answer, which in the table
    // is "5.3." alone. The closed prompt does not count, because its button was never pressed.
    EXPECT_EQ(stayedOpenOnInvalid, c.typed && c.confirm && !c.answered) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Prompt, EndDatePromptTest,
    ::testing::Values(PromptCase{"today confirmed", nullptr, true, true, {2024, 3, 10}},
                      PromptCase{"typed date", "5.3.24", true, true, {2024, 3, 5}},
                      PromptCase{"empty field", "", true, true, {}},
                      PromptCase{"closed", "5.3.24", false, false, {}},
                      PromptCase{"invalid text", "5.3.", true, false, {}}));

// The prompt opens with its date selected, as a Windows edit field selects its text when
// it gets the focus: digits typed at once replace the date rather than extend it.
TEST_F(DateEditTest, TypingIntoAFreshPromptReplacesItsDate)
{
    QString selectedAtOpening;
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<TfKoncniDatum*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        // Closes the prompt on every way out of the lambda. A failed ASSERT returns early, and
        // without this the modal loop would keep waiting.
        const auto closeAtEnd = qScopeGuard([prompt] { prompt->close(); });
        ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
        auto* field = prompt->findChild<TaDateEdit*>(QStringLiteral("KoncniDatum"));
        ASSERT_NE(field, nullptr);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field);
        selectedAtOpening = field->selectedText();
        // Six digits without separators are read as day, month and short year: 31, 12 and 25,
        // which the epoch 1940 puts in 2025. The text stays as typed while the field has the
        // focus.
        QTest::keyClicks(focused, QStringLiteral("311225"));
        EXPECT_EQ(field->text(), QStringLiteral("311225"));
        prompt->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    });
    const std::optional<TDateTime> answer = tovo::askEndDate(nullptr, day(2024, 3, 10));
    EXPECT_EQ(selectedAtOpening, QStringLiteral("10.03.2024"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, day(2025, 12, 31));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Only a click places the caret; the focus coming back with the window keeps the
// operator's own selection.
TEST_F(DateEditTest, FocusSelectsTheDateExceptByAClickOrWhenTheWindowReturns)
{
    QWidget window;
    auto* field = new TaDateEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    field->setDate(day(2024, 3, 10));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case
    {
        const char* name;
        Qt::FocusReason reason;
        bool selectsAll;
    };
    // "first activation" uses the same reason as a returning window but still selects, because the
    // field did not lose its focus to another window before. The reason alone does not decide; the
    // way the focus was lost counts too.
    for (const Case& c :
         {Case{"tab", Qt::TabFocusReason, true}, Case{"back tab", Qt::BacktabFocusReason, true},
          Case{"program", Qt::OtherFocusReason, true},
          Case{"first activation", Qt::ActiveWindowFocusReason, true},
          Case{"click", Qt::MouseFocusReason, false}}) {
        other->setFocus(Qt::TabFocusReason);
        field->deselect();
        QFocusEvent in(QEvent::FocusIn, c.reason);
        field->setFocus(Qt::OtherFocusReason);
        // setFocus may already have selected the text. Clearing it leaves the event sent next as
        // the only possible source of a selection, with exactly the reason of the row.
        field->deselect();
        QApplication::sendEvent(field, &in);
        // Works because the text is never empty here; an empty field would equal its empty
        // selection and look selected.
        EXPECT_EQ(field->selectedText() == field->text(), c.selectsAll) << c.name;
    }

    // The window loses the focus and gets it back: the caret stays where it was.
    field->setFocus(Qt::MouseFocusReason);
    field->setCursorPosition(3);
    // The pair of events imitates the window losing and regaining activation. The reason given on
    // the way out is what tells this return from the first activation above.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(field, &out);
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(field, &back);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 3);
}

TEST(EndDatePromptForm, LayoutOfThePrompt)
{
    // As the program draws it: with the stand-in for Tahoma that scripts/setup installs.
    desktop::useStandInFonts(desktop::standInFontFolders(QStringLiteral(TOVO_BINARY_DIR)));
    TfKoncniDatum prompt(nullptr);
    // As drawn, unless the title bar needs more room for the caption: then the form is wider
    // and its controls keep to its middle.
    EXPECT_EQ(prompt.height(), 191);
    EXPECT_GE(prompt.width(), 260);
    // Half of the extra width: a form 300 wide gives 20, so the label is expected at x = 52
    // instead of 32. Only the horizontal positions move.
    const int shift = (prompt.width() - 260) / 2;
    EXPECT_EQ(prompt.font().family(), QStringLiteral("Tahoma"));
    auto* label = prompt.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    // Compared character for character, including the doubled spaces, which belong to the caption.
    EXPECT_EQ(label->text(), QStringLiteral("Vnesi  največji končni datum dokumentov,  ki jih bo "
                                            "program pripravil za prenos"));
    EXPECT_EQ(label->geometry(), QRect(32 + shift, 24, 209, 33));
    EXPECT_TRUE(label->wordWrap());
    auto* field = prompt.findChild<TaDateEdit*>(QStringLiteral("KoncniDatum"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->pos(), QPoint(92 + shift, 73));
    auto* ok = prompt.findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(92 + shift, 144, 64, 25));
    // In a Qt dialog a default or auto-default button can be pressed by Enter from another
    // control; this one must not be.
    EXPECT_FALSE(ok->isDefault() || ok->autoDefault());
    EXPECT_EQ(field->nextInFocusChain(), ok);
}

} // namespace
