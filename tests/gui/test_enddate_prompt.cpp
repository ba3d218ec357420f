// The end-date prompt and its date field.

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
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<tovo::EndDateDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Vnos mejnega datuma dokumentov"));
        auto* field = prompt->findChild<DateEdit*>(QStringLiteral("endDateEdit"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("10.03.2024"));
        auto* ok = prompt->findChild<QPushButton*>(QStringLiteral("okButton"));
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
        if (prompt->isVisible()) {
            stayedOpenOnInvalid = true;
            prompt->close();
        }
    });
    const std::optional<QDate> answer = tovo::EndDateDialog::ask(nullptr, day(2024, 3, 10));
    ASSERT_EQ(answer.has_value(), c.answered) << c.name;
    if (c.answered) {
        EXPECT_EQ(*answer, c.answer) << c.name;
    }
    EXPECT_EQ(stayedOpenOnInvalid, c.typed && c.confirm && !c.answered) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Prompt, EndDatePromptTest,
    ::testing::Values(PromptCase{"today confirmed", nullptr, true, true, {2024, 3, 10}},
                      PromptCase{"typed date", "5.3.24", true, true, {2024, 3, 5}},
                      // An emptied field and a date before 1900 would filter out every
                      // document: the prompt stays open, as for a text that is no date.
                      PromptCase{"empty field", "", true, false, {}},
                      PromptCase{"zeros", "00.00.0000", true, false, {}},
                      PromptCase{"before 1900", "31.12.1899", true, false, {}},
                      PromptCase{"first day of 1900", "1.1.1900", true, true, {1900, 1, 1}},
                      PromptCase{"closed", "5.3.24", false, false, {}},
                      PromptCase{"invalid text", "5.3.", true, false, {}}));

// The prompt opens with its date selected, as a Windows edit field selects its text when
// it gets the focus: digits typed at once replace the date rather than extend it.
TEST_F(DateEditTest, TypingIntoAFreshPromptReplacesItsDate)
{
    QString selectedAtOpening;
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<tovo::EndDateDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        const auto closeAtEnd = qScopeGuard([prompt] { prompt->close(); });
        ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
        auto* field = prompt->findChild<DateEdit*>(QStringLiteral("endDateEdit"));
        ASSERT_NE(field, nullptr);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field);
        selectedAtOpening = field->selectedText();
        QTest::keyClicks(focused, QStringLiteral("311225"));
        EXPECT_EQ(field->text(), QStringLiteral("311225"));
        prompt->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    const std::optional<QDate> answer = tovo::EndDateDialog::ask(nullptr, day(2024, 3, 10));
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
    auto* field = new DateEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    ASSERT_TRUE(field->setDate(day(2024, 3, 10)).ok());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case
    {
        const char* name;
        Qt::FocusReason reason;
        bool selectsAll;
    };
    for (const Case& c :
         {Case{"tab", Qt::TabFocusReason, true}, Case{"back tab", Qt::BacktabFocusReason, true},
          Case{"program", Qt::OtherFocusReason, true},
          Case{"first activation", Qt::ActiveWindowFocusReason, true},
          Case{"click", Qt::MouseFocusReason, false}}) {
        other->setFocus(Qt::TabFocusReason);
        field->deselect();
        QFocusEvent in(QEvent::FocusIn, c.reason);
        field->setFocus(Qt::OtherFocusReason);
        field->deselect();
        QApplication::sendEvent(field, &in);
        EXPECT_EQ(field->selectedText() == field->text(), c.selectsAll) << c.name;
    }

    // The window loses the focus and gets it back: the caret stays where it was.
    field->setFocus(Qt::MouseFocusReason);
    field->setCursorPosition(3);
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
    tovo::EndDateDialog prompt(nullptr);
    // As drawn, unless the title bar needs more room for the caption: then the form is wider
    // and its controls keep to its middle.
    EXPECT_EQ(prompt.height(), 191);
    EXPECT_GE(prompt.width(), 260);
    const int shift = (prompt.width() - 260) / 2;
    EXPECT_EQ(prompt.font().family(), QStringLiteral("Tahoma"));
    auto* label = prompt.findChild<QLabel*>(QStringLiteral("questionLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Vnesi  največji končni datum dokumentov,  ki jih bo "
                                            "program pripravil za prenos"));
    EXPECT_EQ(label->geometry(), QRect(32 + shift, 24, 209, 33));
    EXPECT_TRUE(label->wordWrap());
    auto* field = prompt.findChild<DateEdit*>(QStringLiteral("endDateEdit"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->pos(), QPoint(92 + shift, 73));
    auto* ok = prompt.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(92 + shift, 144, 64, 25));
    EXPECT_FALSE(ok->isDefault() || ok->autoDefault());
    EXPECT_EQ(field->nextInFocusChain(), ok);
}

} // namespace
