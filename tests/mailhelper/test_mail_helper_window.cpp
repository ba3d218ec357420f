// VrnMail's window as it is designed: the title, size and log of the form.

#include "mailhelper/MailHelperWindow.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The log on the window, found by the name the window gives it; a window without it fails
// the test rather than crashing it.
QPlainTextEdit* logView(const MailHelperWindow& window)
{
    auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("logView"));
    if (!view) {
        throw std::logic_error("the window has no logView");
    }
    return view;
}

TEST(MailHelperWindowTest, WindowHasItsDesignValues)
{
    MailHelperWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Form4"));
    EXPECT_EQ(window.size(), QSize(635, 299));
    EXPECT_EQ(logView(window)->geometry(), QRect(16, 8, 569, 281));
    EXPECT_EQ(logView(window)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(logView(window)->toPlainText(), QStringLiteral("Memo1"));
    EXPECT_FALSE(window.isVisible());
}

} // namespace
