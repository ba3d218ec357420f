#pragma once
// The transfer run as the main window shows it: the progress list over the data-set list,
// the two bars, message boxes, the settings dialog and the end-date prompt.

#include "tovo/core/RunOperator.h"
#include "tovo/prepare/TransferRunner.h"

namespace tovo {

class MainWindow;

class MainWindowOperator final : public RunOperator
{
public:
    explicit MainWindowOperator(MainWindow& window);

    void showMessage(const QString& text) override;
    void reportError(const QString& text) override;
    bool openSettings() override;
    std::optional<QDate> askEndDate(QDate today) override;
    void clearProgress() override;
    void setProgressVisible(bool visible) override;
    void addProgressLine(const QString& line) override;
    void appendToLastProgressLine(const QString& text) override;
    void setBarVisible(int bar, bool visible) override;
    void setBarMaximum(int bar, qint64 maximum) override;
    void setBarPosition(int bar, qint64 position) override;
    void processEvents() override;
    // A message box: the progress list is hidden when a run has ended.
    void showWarning(const QString& text) override;
    // The label under the progress list.
    void setPhaseLine(const QString& line) override;
    // "Prekini", or the close box answered with Yes.
    bool cancelRequested() const override;
    // The failure box with its cause and advice.
    void showFailure(const QString& text, const platform::Status& cause) override;
    void reportFailure(const platform::Status& cause) override;

private:
    MainWindow& m_window;
    qint64 m_maximum[2] = {100, 100};
};

// The selection of a run as the window shows it: the text of the root selector, the
// selected item of the data-set list and the output folder field.
class MainWindowSelection final : public RunSelection
{
public:
    explicit MainWindowSelection(const MainWindow& window) : m_window(window) {}
    QString rootText() const override;
    std::optional<QString> selectedDataSet() const override;
    QString outputFolderText() const override;

private:
    const MainWindow& m_window;
};

} // namespace tovo
