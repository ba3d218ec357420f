#pragma once
// The mail helper's only window. It stays hidden while the run works; only when an error
// stops the work does it open, showing the run's log.

#include "platform/MailClient.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class MailHelperWindow;
}

class MailHelperWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit MailHelperWindow(QWidget* parent = nullptr);
    ~MailHelperWindow() override;

    // The log in place of the design-time text, one entry a line.
    void showLog(const QStringList& log);

    // The window's native handle for the mail client's dialogs on Windows; null elsewhere.
    platform::NativeWindow nativeParent();

    MailHelperWindow(const MailHelperWindow&) = delete;
    MailHelperWindow& operator=(const MailHelperWindow&) = delete;

private:
    std::unique_ptr<Ui::MailHelperWindow> m_ui;
};
