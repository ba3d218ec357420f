// The date field: keys, focus, colours and width.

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

// These tests work the date field as an operator would: single keys sent to it, focus moved to a
// second field, then its text colour and width. The key tables set up a stored date, a text and a
// caret, send one key and compare the text, the beeps and the stored date afterwards. The focus
// tests need a real, active window, since leaving the field is what accepts or refuses a typed
// text. Beeps and error messages are counted through the fixture's beeps and errors, so a test can
// also demand silence.
struct KeyCase
{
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

TEST_P(KeyTableTest, KeyActsAsTheTableSays)
{
    const KeyCase& c = GetParam();
    // The star key enters today's date, and its row expects 15.06.2025, so the day is fixed here
    // before the field is built.
    m_today = QDate(2025, 6, 15);
    DateEdit edit;
    if (c.refuseNextDay) {
        edit.setDateCheck([](DateEdit*, QDate d) { return d != day(2024, 3, 11); });
    }
    ASSERT_TRUE(edit.setDate(c.stored).ok());
    // Setting the text changes only what is shown. The stored date stays as assigned above, so the
    // two can differ, and the row tells which of them the key works from.
    edit.setText(QString::fromUtf8(c.text));
    // The caret is placed after the text is set, because setText moves it to the end.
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
        // The event carries only a character and no usable key code, so the field has to judge the
        // key by its text. Escape and Backspace go the other way, by their key codes.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.key);
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(beeps, c.beep ? 1 : 0) << c.name;
    // A valid text would hide the stored date behind its own. After the row "digit inserts", for
    // instance, the field shows 05.03.2024 while 10 March is still stored.
    edit.setText(QString());
    edit.setZeroDateIsValid(false); // so that Date falls back on the stored date
    EXPECT_EQ(edit.date(), c.storedAfter) << c.name;
    EXPECT_TRUE(errors.isEmpty()) << c.name;
}

const QDate k10March(2024, 3, 10);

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

TEST_P(EditKeyTest, WorksAsInAnyLineEdit)
{
    const EditKeyCase& c = GetParam();
    DateEdit edit;
    ASSERT_TRUE(edit.setDate(day(2024, 3, 5)).ok());
    ASSERT_EQ(edit.text(), QStringLiteral("05.03.2024"));
    // The clipboard is shared by the whole application, so each case sets it first; otherwise
    // clipboardAfter would depend on the case that ran before.
    QApplication::clipboard()->setText(QString::fromUtf8(c.clipboardBefore));
    // A length of 0 only places the caret; a positive length leaves the caret at the end of the
    // selection.
    edit.setSelection(c.selectFrom, c.selectLength);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.keyText);
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.after));
    EXPECT_EQ(edit.cursorPosition(), c.caretAfter);
    EXPECT_EQ(edit.selectedText(), QString::fromUtf8(c.selectedAfter));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.clipboardAfter));
    // Several of these keys carry a control character or a letter as their text. Were they judged
    // as typed characters, they would be refused with a beep, as the letter is in KeyTableTest.
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(errors.isEmpty());
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// Positions count characters of 05.03.2024 from 0. Deleting four from position 2 takes out ".03."
// and leaves 052024; Shift+End from position 6 selects 2024; pasting 12 over the first two gives
// 12.03.2024 with the caret at 2.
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
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // spaces must go. Names must also stay unique within the table.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A window with the date field and a second field to move the focus to.
class FocusTest : public DateEditTest
{
protected:
    void SetUp() override
    {
        DateEditTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        edit = new DateEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        // A widget has the focus only while its window is active, so the tests cannot start before
        // this. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
    }

    // The window is the parent of both fields and deletes them with itself; the pointers below own
    // nothing.
    QWidget window;
    DateEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(FocusTest, BlankTemplateOnlyWhileActiveControl)
{
    ASSERT_TRUE(edit->setDate(QDate()).ok());
    EXPECT_EQ(edit->text(), QStringLiteral("00.00.0000"));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QString()) << "leaving with the template shows nothing";
    // Revert shows the stored date again, here the date 0. As the field is no longer the active
    // control, that is an empty text and not the template.
    edit->revert();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(edit->date().isNull());
}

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
    ASSERT_TRUE(edit->setDate(day(2024, 3, 10)).ok());
    // With everything selected, the first key replaces the old date instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    EXPECT_EQ(edit->text(), QString::fromLatin1(c.shownAfter));
    if (c.refused) {
        // A refused text brings the focus back to the field, reports one error quoting the text as
        // typed, and leaves that text in place for correction.
        EXPECT_TRUE(edit->hasFocus());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.front(), QStringLiteral("Invalid Date: \"%1\"").arg(c.typed));
        // After the refusal the text is expected in the valid colour, although it is still no
        // date; the red of TextColourFollowsValidity applies while typing.
        EXPECT_EQ(edit->palette().color(QPalette::Text), edit->validTextColour());
    } else {
        EXPECT_TRUE(other->hasFocus());
        EXPECT_TRUE(errors.isEmpty());
    }
    // "x" is no date, so the field falls back on the stored one. It is set directly because the
    // keyboard would refuse a letter.
    edit->setText(QStringLiteral("x"));
    EXPECT_EQ(edit->date(), c.storedAfter);
    // Taking the focus back could set off another round of leaving and refusing; handling the
    // pending events here would bring a second error to light.
    QApplication::processEvents();
    EXPECT_LE(errors.size(), 1) << "the refusal does not repeat by itself";
}

// Leaving is what stores the typed date, which is then shown in full: 5.3.24 becomes 05.03.2024.
// The slash row ends with the date 0 stored, whereas in KeyTableTest the same key without leaving
// keeps the stored date. Refused texts keep 10 March.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeaveTest,
    ::testing::Values(LeaveCase{"5.3.24", false, "05.03.2024", {2024, 3, 5}},
                      LeaveCase{"050324", false, "05.03.2024", {2024, 3, 5}},
                      LeaveCase{"/", false, "", {}}, LeaveCase{"5.3.", true, "5.3.", {2024, 3, 10}},
                      LeaveCase{"31.02.2024", true, "31.02.2024", {2024, 3, 10}}));

TEST_F(FocusTest, InvalidDateHandlerReplacesTheError)
{
    int calls = 0;
    edit->setInvalidDateHandler([&calls](DateEdit*) { ++calls; });
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("5.3."));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(errors.isEmpty());
    // With a handler set, the field does not take the focus back, unlike the refused rows of
    // LeaveTest.
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(FocusTest, TextColourFollowsValidity)
{
    edit->selectAll();
    // Without a year the text is no date yet and turns red; the next keys complete it to 5.3.24
    // and the colour returns to black.
    QTest::keyClicks(edit, QStringLiteral("5.3"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));
    QTest::keyClicks(edit, QStringLiteral(".24"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
}

// The field as the framework draws it, to measure the room it leaves for the text.
class MeasuredDateEdit final : public DateEdit
{
public:
    using DateEdit::DateEdit;

    // The width in which the text is drawn: the contents rectangle of the style, less the
    // text margins, the two pixels a line edit keeps on each side and the caret's pixel.
    int textRoom() const
    {
        QStyleOptionFrame option;
        // initStyleOption is protected in QLineEdit, which is why the measuring is done in a
        // subclass.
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
    // The font is read at each call, so the same helper gives the right width after the font
    // change below.
    const auto needed = [edit](const char* text) {
        return edit->fontMetrics().horizontalAdvance(QString::fromLatin1(text));
    };
    // The text is the template 00.00.0000 with one more digit. The test is for equality, so a
    // field that is too wide fails just as one that is too narrow.
    EXPECT_EQ(edit->textRoom(), needed("00.00.00000"));

    QFont bigger = edit->font();
    // Three times the size makes sure that a width left over from the old font cannot pass.
    bigger.setPointSize(bigger.pointSize() * 3);
    edit->setFont(bigger);
    EXPECT_EQ(edit->textRoom(), needed("00.00.00000")) << "a font change fits the width again";

    // The field must stop following the program first, since a format has no effect while it does.
    edit->setFollowsProgramFormat(false);
    edit->setDateFormat(QStringLiteral("y"));
    EXPECT_EQ(edit->textRoom(), needed("0000.00.000")) << "the year-first template";

    // The colour feedback changes the palette, never the width.
    const int width = edit->width();
    // 5.3 is no complete date, so this text sets off the colour change whose effect on the width
    // is being checked.
    edit->setText(QStringLiteral("5.3"));
    EXPECT_EQ(edit->width(), width);
}

} // namespace
