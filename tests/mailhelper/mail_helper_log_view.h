#pragma once
// VrnMail's log on its window, found by the name the window gives it.

#include "mailhelper/MailHelperWindow.h"

#include <QPlainTextEdit>

#include <stdexcept>

namespace mailhelpertest {

// A window without the log fails the test rather than crashing it.
inline QPlainTextEdit* logView(const MailHelperWindow& window)
{
    auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("logView"));
    if (!view)
        throw std::logic_error("the window has no logView");
    return view;
}

} // namespace mailhelpertest
