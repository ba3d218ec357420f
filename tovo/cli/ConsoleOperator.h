#pragma once
// The transfer run without a window: the progress list on standard output (the dots of a
// filtered copy on their table's line), message texts and error reports on standard
// error, the end-date prompt answered by the command line.

#include "platform/CancelToken.h"
#include "tovo/core/RunOperator.h"

#include <cstdio>

namespace tovo {

class ConsoleOperator final : public RunOperator
{
public:
    // `endDate`: the answer of the end-date prompt; nothing answers it with today.
    ConsoleOperator(std::FILE* out, std::FILE* err, std::optional<QDate> endDate);
    ~ConsoleOperator() override;

    void showMessage(const QString& text) override;
    void reportError(const QString& text) override;
    bool openSettings() override { return true; }
    std::optional<QDate> askEndDate(QDate today) override;
    void clearProgress() override {}
    void setProgressVisible(bool) override {}
    void addProgressLine(const QString& line) override;
    void appendToLastProgressLine(const QString& text) override;
    void setBarVisible(int, bool) override {}
    void setBarMaximum(int, qint64) override {}
    void setBarPosition(int, qint64) override {}
    void processEvents() override;
    // On standard error, so that a scheduled run's log shows why it took longer.
    void announceRetry(const QString& line) override;
    // In the progress on standard output and on standard error.
    void showWarning(const QString& text) override;

    // Ends the last progress line.
    void finish();

    // The stop request of the run: `token` (set by a signal or the console's events, see
    // platform::StopSignals) must outlive the operator; none: the run is never stopped.
    void watch(const platform::CancelToken* token) { m_cancel = token; }
    bool cancelRequested() const override { return m_cancel && m_cancel->requested(); }

private:
    std::FILE* m_out;
    std::FILE* m_err;
    std::optional<QDate> m_endDate;
    bool m_lineOpen = false;
    const platform::CancelToken* m_cancel = nullptr;
};

} // namespace tovo
