#include "tovo/gui/MainWindowOperator.h"

#include "tovo/gui/EndDateDialog.h"
#include "tovo/gui/MainWindow.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>
#include <limits>

namespace tovo {

namespace {

// A QProgressBar counts in int; byte counts of an upload may not fit, so large ranges are
// shown in proportion.
int scaled(qint64 value, qint64 maximum)
{
    constexpr qint64 kIntMax = std::numeric_limits<int>::max();
    if (maximum <= kIntMax) {
        return static_cast<int>(std::clamp<qint64>(value, 0, maximum));
    }
    // A maximum of 4294967294 with value 2147483647 gives half of the int range, 1073741823 after
    // truncation.
    return static_cast<int>(static_cast<double>(std::clamp<qint64>(value, 0, maximum)) /
                            static_cast<double>(maximum) * static_cast<double>(kIntMax));
}

} // namespace

MainWindowOperator::MainWindowOperator(MainWindow& window) : m_window(window) {}

void MainWindowOperator::showMessage(const QString& text)
{
    m_window.showMessage(text);
}

void MainWindowOperator::reportError(const QString& text)
{
    m_window.showError(text);
}

bool MainWindowOperator::openSettings()
{
    return m_window.runSettingsCommand();
}

std::optional<QDate> MainWindowOperator::askEndDate(QDate today)
{
    return EndDateDialog::ask(&m_window, today);
}

void MainWindowOperator::clearProgress()
{
    m_window.clearProgress();
}

void MainWindowOperator::setProgressVisible(bool visible)
{
    m_window.setProgressVisible(visible);
}

void MainWindowOperator::addProgressLine(const QString& line)
{
    m_window.addProgressLine(line);
}

void MainWindowOperator::appendToLastProgressLine(const QString& text)
{
    m_window.appendToLastProgressLine(text);
}

void MainWindowOperator::setBarVisible(int bar, bool visible)
{
    m_window.progressBar(bar)->setVisible(visible);
}

void MainWindowOperator::setBarMaximum(int bar, qint64 maximum)
{
    // Kept unscaled, because setBarPosition needs the same maximum to stay in proportion; set it
    // before the positions that count against it.
    m_maximum[bar == 1 ? 0 : 1] = maximum;
    // A maximum of 0 gives the range 0 to 0, which QProgressBar shows as a busy indicator.
    m_window.progressBar(bar)->setRange(0, scaled(maximum, maximum));
}

void MainWindowOperator::setBarPosition(int bar, qint64 position)
{
    m_window.progressBar(bar)->setValue(scaled(position, m_maximum[bar == 1 ? 0 : 1]));
}

void MainWindowOperator::showWarning(const QString& text)
{
    m_window.showMessage(text);
}

void MainWindowOperator::setPhaseLine(const QString& line)
{
    m_window.setPhaseLine(line);
}

bool MainWindowOperator::cancelRequested() const
{
    return m_window.stopRequested();
}

void MainWindowOperator::showFailure(const QString& text, const platform::Status& cause)
{
    m_window.showFailure(text, cause);
}

void MainWindowOperator::reportFailure(const platform::Status& cause)
{
    // A run the clerk stopped has nothing to report: its progress list says it ended.
    if (cause.isCancelled())
        return;
    m_window.showFailure(QString::fromStdString(cause.message()), cause);
}

void MainWindowOperator::processEvents()
{
    // Clicks are delivered here too, in the middle of a run; startTransfer returns at once while
    // its window is listed as running.
    QCoreApplication::processEvents();
}

QString MainWindowSelection::rootText() const
{
    return m_window.rootText();
}

std::optional<QString> MainWindowSelection::selectedDataSet() const
{
    return m_window.selectedDataSet();
}

QString MainWindowSelection::outputFolderText() const
{
    return m_window.outputFolder();
}

} // namespace tovo
