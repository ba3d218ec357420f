/*
 * Fills the log view and gives out the native handle, using the widgets that setupUi() creates in
 * the constructor.
 */
#include "mailhelper/MailHelperWindow.h"

#include "ui_MailHelperWindow.h"

MailHelperWindow::MailHelperWindow(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MailHelperWindow>())
{
    m_ui->setupUi(this);
}

MailHelperWindow::~MailHelperWindow() = default;

void MailHelperWindow::showLog(const QStringList& log)
{
    m_ui->logView->setPlainText(log.join(u'\n'));
}

platform::NativeWindow MailHelperWindow::nativeParent()
{
#ifdef Q_OS_WIN
    // winId() creates the native window if there is none yet, so a window never shown still yields
    // a handle.
    return reinterpret_cast<platform::NativeWindow>(winId());
#else
    return nullptr;
#endif
}
