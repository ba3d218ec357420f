// The boxes through which the window speaks to the operator: the icon each kind shows and
// its Slovenian buttons.

#include "desktop/SlovenianTexts.h"
#include "tovo/gui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a box showed, copied while it was open, since the box is gone by the time a test compares
// it.
struct Seen
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QStringList buttons;
};

// Opens a box with `show`, reads it from within its own loop and answers with `answer`.
Seen read(const std::function<void()>& show, QMessageBox::StandardButton answer)
{
    Seen seen;
    // Queued before the box opens, because show() does not return until the box is answered; the
    // timer fires inside the box's own loop. Everything is read before the click that closes the
    // box, and `answer` must be one of its buttons.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // The fields of `seen` then keep their defaults.
            ADD_FAILURE() << "no message box";
            return;
        }
        seen.icon = box->icon();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons.append(button->text());
        }
        box->button(answer)->click();
    });
    show();
    return seen;
}

class MessageBoxesTest : public testing::Test
{
protected:
    // Run once, before the first box, because the captions "V redu", "&Da" and "&Ne" come from
    // these texts.
    static void SetUpTestSuite() { desktop::useSlovenianQtTexts(*qApp, QString()); }
    tovo::MessageBoxes boxes;
};

TEST_F(MessageBoxesTest, MessagesAndErrorReportsShowTheTextWithNoIcon)
{
    const Seen message = read(
        [&] {
            boxes.message(
                nullptr,
                QStringLiteral("Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen."));
        },
        QMessageBox::Ok);
    // NoIcon is also the default of Seen, so this check relies on the text and button checks to
    // show that a box was read.
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    // The carriage return in the given text comes back as a line feed, so the box breaks the line
    // there.
    EXPECT_EQ(message.text,
              QStringLiteral("Izhodna mapa ne obstaja!\nPrepis podatkov ni bil uspešen."));
    EXPECT_EQ(message.buttons, QStringList{QStringLiteral("V redu")});

    const Seen error = read([&] { boxes.error(nullptr, QStringLiteral("Invalid Date: \"5.3.\"")); },
                            QMessageBox::Ok);
    EXPECT_EQ(error.icon, QMessageBox::NoIcon);
    EXPECT_EQ(error.text, QStringLiteral("Invalid Date: \"5.3.\""));
    EXPECT_EQ(error.buttons, QStringList{QStringLiteral("V redu")});
}

TEST_F(MessageBoxesTest, TheQuestionShowsTheWarningIconAndYesNo)
{
    // Starts as false, so only an answer of Yes passed back through askYesNo can make it true.
    bool yes = false;
    const Seen question = read(
        [&] {
            yes = boxes.askYesNo(nullptr, QStringLiteral("Nadgradnja programa"),
                                 QStringLiteral(" Obstaja novejša verzija programa. \r\nAli naj "
                                                "nadgradim program?"));
        },
        QMessageBox::Yes);
    EXPECT_TRUE(yes);
    EXPECT_EQ(question.icon, QMessageBox::Warning);
    EXPECT_EQ(question.buttons.size(), 2);
    // Looked for without regard to order, since QMessageBox arranges its buttons by the platform's
    // custom. The ampersand marks the shortcut letter.
    EXPECT_TRUE(question.buttons.contains(QStringLiteral("&Da")));
    EXPECT_TRUE(question.buttons.contains(QStringLiteral("&Ne")));
}

} // namespace
