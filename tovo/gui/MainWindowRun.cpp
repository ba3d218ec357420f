#include "tovo/gui/MainWindow.h"

#include "tovo/app/TransferChain.h"
#include "tovo/gui/MainWindowOperator.h"
#include "ui_MainWindow.h"

#include <QSet>
#include <QTextCursor>

#include <initializer_list>
#include <memory>

namespace tovo {

namespace {

// Windows whose run is under way. The run processes window events while it works; a click
// that arrives then must not start a second run that empties the work folder under the
// first one.
QSet<const MainWindow*>& runningWindows()
{
    static QSet<const MainWindow*> windows;
    return windows;
}

// Disables the window's commands, list and root selector for the duration of a run and
// gives each back its previous state on every way out.
class ControlsLock
{
public:
    ControlsLock(const MainWindow& window, std::initializer_list<QWidget*> widgets)
        : m_widgets(widgets), m_window(&window)
    {
        for (QWidget* w : m_widgets) {
            m_wasEnabled.push_back(w->isEnabled());
            w->setEnabled(false);
        }
        runningWindows().insert(m_window);
    }
    ~ControlsLock()
    {
        runningWindows().remove(m_window);
        for (size_t k = 0; k < m_widgets.size(); ++k) {
            m_widgets[k]->setEnabled(m_wasEnabled[k]);
        }
    }
    ControlsLock(const ControlsLock&) = delete;
    ControlsLock& operator=(const ControlsLock&) = delete;

private:
    std::vector<QWidget*> m_widgets;
    std::vector<bool> m_wasEnabled;
    const MainWindow* m_window;
};

} // namespace

bool MainWindow::runInProgress() const
{
    return runningWindows().contains(this);
}

// The transfer run that "Začni" starts.
void MainWindow::startTransfer()
{
    if (runningWindows().contains(this)) {
        return;
    }
    m_cancel.reset();
    m_closeAfterRun = false;
    {
        ControlsLock lock(*this, {m_ui->rootCombo, m_ui->dataSetList, m_ui->settingsButton,
                                  m_ui->quitButton, m_ui->helpButton, m_ui->historyButton,
                                  m_ui->startButton, m_ui->scheduleButton});
        // "Prekini" lies over "Začni" for as long as the run goes on.
        m_ui->stopButton->setEnabled(true);
        m_ui->stopButton->show();
        m_ui->stopButton->raise();

        MainWindowOperator op(*this);
        MainWindowSelection selection(*this);
        runTransfer(m_startup, m_session, m_settings, selection, op,
                    reinterpret_cast<void*>(winId()));
        m_ui->stopButton->hide();
        setPhaseLine(QString());
    }
    showLastTransfer();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
}

void MainWindow::stopTransfer()
{
    if (!runInProgress())
        return;
    m_cancel.request();
    // Asked once: the run ends at its next safe point.
    m_ui->stopButton->setEnabled(false);
}

void MainWindow::setPhaseLine(const QString& line)
{
    m_ui->phaseLabel->setText(line);
    m_ui->phaseLabel->setVisible(!line.isEmpty());
    if (!line.isEmpty())
        m_ui->phaseLabel->raise();
}

void MainWindow::clearProgress()
{
    m_ui->progressLog->clear();
}

void MainWindow::setProgressVisible(bool visible)
{
    m_ui->progressLog->setVisible(visible);
    // The bars of a run take the place of "Urnik".
    m_ui->scheduleButton->setVisible(!visible);
    if (visible) {
        m_ui->progressLog->raise();
    }
}

void MainWindow::addProgressLine(const QString& line)
{
    m_ui->progressLog->appendPlainText(line);
}

void MainWindow::appendToLastProgressLine(const QString& text)
{
    QTextCursor cursor(m_ui->progressLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

QProgressBar* MainWindow::progressBar(int bar) const
{
    return bar == 1 ? m_ui->fileProgressBar : m_ui->totalProgressBar;
}

} // namespace tovo
