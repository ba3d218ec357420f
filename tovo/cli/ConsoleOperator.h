#pragma once
// The transfer run without a window: the progress list on standard output (the dots of a
// filtered copy on their table's line), message texts and error reports on standard
// error, the end-date prompt answered by the command line. Quiet: no progress list and no
// announced retries. Verbose: each phase of the run ("Kopiranje: RACN.DBF (4 od 12)") a
// line on standard error as well. On a terminal (`live`) the last progress line carries the
// phase line and the run's percentage, rewritten in place with "\r"; a file or a pipe never
// gets them.

#include "platform/CancelToken.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/core/RunOperator.h"

#include <cstdio>

namespace tovo {

class ConsoleOperator final : public RunOperator
{
public:
    // `endDate`: the answer of the end-date prompt; nothing answers it with today.
    ConsoleOperator(std::FILE* out, std::FILE* err, std::optional<QDate> endDate,
                    Verbosity verbosity = Verbosity::Normal, bool live = false);
    ~ConsoleOperator() override;

    void showMessage(const QString& text) override;
    void reportError(const QString& text) override;
    bool openSettings() override { return true; }
    std::optional<QDate> askEndDate(QDate today) override;
    void clearProgress() override {}
    void setProgressVisible(bool) override {}
    void addProgressLine(const QString& line) override;
    void appendToLastProgressLine(const QString& text) override;
    void setBarVisible(int bar, bool visible) override;
    void setBarMaximum(int bar, qint64 maximum) override;
    void setBarPosition(int bar, qint64 position) override;
    void setPhaseLine(const QString& line) override;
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
    // The open progress line as a terminal shows it: its text, the phase, the percentage.
    void redraw();
    // The open line written whole, without the phase; `ended`: and ended.
    void settle(bool ended);
    QString liveText() const;

    std::FILE* m_out;
    std::FILE* m_err;
    std::optional<QDate> m_endDate;
    Verbosity m_verbosity;
    bool m_live;
    bool m_lineOpen = false;
    QString m_openLine;        // live: the open progress line's text
    QString m_phase;           // live: the phase line
    QString m_detailWritten;   // verbose: what the last phase written began with
    bool m_totalShown = false; // the window would show the bar of the whole run
    qint64 m_totalMaximum = 100;
    qint64 m_totalPosition = 0;
    qsizetype m_drawnWidth = 0; // live: the characters the terminal's line holds
    const platform::CancelToken* m_cancel = nullptr;
};

} // namespace tovo
