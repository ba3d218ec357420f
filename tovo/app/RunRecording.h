#pragma once
// What a run leaves behind besides its messages: one record in the data set's transfer
// history (ZGODOVINA.JSONL) for every run that reached the archive step, and, when a
// scheduler asks for it, the same record as a report file. Shared by the window and by
// `tovo --run` through TransferChain.

#include "tovo/core/RunOperator.h"
#include "tovo/core/TransferRun.h"
#include "tovo/history/TransferRecord.h"
#include "tovo/prepare/TransferRunner.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace tovo {

struct TransferSession;

// What the caller wants of the record besides the history.
struct RunRecording
{
    // The exit code the record names (the headless run's); none in the window.
    std::function<int(const RunResult&)> exitCode;
    // Where `tovo --run --report FILE` wants the record as one JSON document; empty: nowhere.
    QString reportPath;
    // A run without a window (`tovo --run`): nobody saw it end, so its record says so.
    bool unattended = false;
    // Sees the record of every run, also of one that ended before the archive step, before
    // it is kept: the e-mail about a failed unattended run goes out here and notes itself
    // in it. May be empty.
    std::function<void(TransferRecord&)> beforeKeeping;
};

// Passes everything on to the person's operator and keeps the texts of the messages and
// error reports, which become the record's failure text.
class RecordingOperator final : public RunOperator
{
public:
    explicit RecordingOperator(RunOperator& inner) : m_inner(inner) {}

    const QStringList& told() const { return m_told; }
    // The progress list as the person saw it, dots appended to their lines.
    const QStringList& progress() const { return m_progress; }

    void showMessage(const QString& text) override;
    void reportError(const QString& text) override;
    bool openSettings() override { return m_inner.openSettings(); }
    std::optional<QDate> askEndDate(QDate today) override { return m_inner.askEndDate(today); }
    void clearProgress() override
    {
        m_progress.clear();
        m_inner.clearProgress();
    }
    void setProgressVisible(bool visible) override { m_inner.setProgressVisible(visible); }
    void addProgressLine(const QString& line) override
    {
        m_progress.append(line);
        m_inner.addProgressLine(line);
    }
    void appendToLastProgressLine(const QString& text) override
    {
        if (m_progress.isEmpty())
            m_progress.append(QString());
        m_progress.last() += text;
        m_inner.appendToLastProgressLine(text);
    }
    void setBarVisible(int bar, bool visible) override { m_inner.setBarVisible(bar, visible); }
    void setBarMaximum(int bar, qint64 maximum) override { m_inner.setBarMaximum(bar, maximum); }
    void setBarPosition(int bar, qint64 position) override
    {
        m_inner.setBarPosition(bar, position);
    }
    void processEvents() override { m_inner.processEvents(); }
    void announceRetry(const QString& line) override { m_inner.announceRetry(line); }
    void showWarning(const QString& text) override { m_inner.showWarning(text); }
    void setPhaseLine(const QString& line) override { m_inner.setPhaseLine(line); }
    bool cancelRequested() const override { return m_inner.cancelRequested(); }
    void showFailure(const QString& text, const platform::Status& cause) override;
    void reportFailure(const platform::Status& cause) override;

private:
    RunOperator& m_inner;
    QStringList m_told;
    QStringList m_progress;
};

// What the record of a run is made of.
struct RunFacts
{
    QDateTime started;
    QDateTime ended;
    const RunResult* result = nullptr; // what the run's steps returned
    const TransferSession* session = nullptr;
    const TransferSettings* settings = nullptr;
    QStringList told;     // the messages and error reports, in order
    QStringList progress; // the progress list at the run's end
    std::optional<int> exitCode;
    bool unattended = false;
};

// The record of a run. The failure text is what the clerk was told, without the success
// message, with every piece of the accounts and of the transfer code taken out.
TransferRecord recordOfRun(const RunFacts& facts);

// The data-set folder's history of the session's chosen data set.
QString historyPathOf(const TransferSession& session);

// Appends the record to the history and writes the report the caller asked for. A file
// that cannot be written is one Slovenian warning (RunOperator::showWarning); it never
// changes the run's own result.
void keepRecord(const TransferRecord& record, const QString& historyFile, const QString& reportPath,
                RunOperator& op);

} // namespace tovo
