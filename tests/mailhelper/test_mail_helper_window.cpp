// VrnMail's window as it is designed: the title, size and log of the form.

#include "mail_helper_log_view.h"
#include "mailhelper/MailHelperWindow.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using mailhelpertest::logView;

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
