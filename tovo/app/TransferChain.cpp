#include "tovo/app/TransferChain.h"

#include "platform/Paths.h"
#include "tovo/app/ProxyChoice.h"
#include "tovo/app/RunLocks.h"
#include "tovo/app/Startup.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/TransferDelivery.h"
#include "tovo/prepare/ZipArchiveStep.h"

namespace tovo {

namespace {

// The locks of the selected data set's run; a data set whose folder is not there has nothing
// another run could take from it, and the runner says what is missing.
platform::Result<RunLocks> lockRun(const StartupContext& startup, const RunSelection& selection,
                                   RunOperator& op)
{
    const std::optional<QString> dataSet = selection.selectedDataSet();
    QString dataSetFolder;
    if (dataSet && platform::folderExists((selection.rootText() + *dataSet).toStdString()))
        dataSetFolder = selection.rootText() + *dataSet;
    return RunLocks::take(startup.workFolder, dataSetFolder, startup.lockWait,
                          [&op](const QString& line) { op.announceRetry(line); });
}

// The work copies leave with the run whatever its outcome: the archive holds them encrypted.
void emptyWorkFolder(const QString& workFolder, RunOperator& op)
{
    if (!platform::emptyFolder(workFolder.toStdString()))
        op.showWarning(QStringLiteral("Delovne mape %1 ni bilo mogoče izprazniti. Izbrišite njeno "
                                      "vsebino, preden računalnik uporabi kdo drug.")
                           .arg(workFolder));
}

// The run's record: in the history when it reached the archive step, in the report file the
// caller asked for in any case.
void keepRun(RunFacts& facts, bool reachedArchiveStep, const TransferSession& session,
             const TransferSettings& settings, const RecordingOperator& recorder,
             const RunRecording& recording, RunOperator& op)
{
    if (!reachedArchiveStep && recording.reportPath.isEmpty() && !recording.beforeKeeping)
        return;
    facts.reachedArchiveStep = reachedArchiveStep;
    facts.session = &session;
    facts.settings = &settings;
    facts.told = recorder.told();
    facts.unattended = recording.unattended;
    if (recording.exitCode)
        facts.exitCode = recording.exitCode(facts.outcome, session.run.archiveOutcome,
                                            session.run.delivery.retriesUsedUp);
    TransferRecord record = recordOfRun(facts);
    if (recording.beforeKeeping)
        recording.beforeKeeping(record);
    keepRecord(record, reachedArchiveStep ? historyPathOf(session) : QString(),
               recording.reportPath, op);
}

} // namespace

RunOutcome runTransfer(const StartupContext& startup, TransferSession& session,
                       TransferSettings& settings, RunSelection& selection, RunOperator& op,
                       void* parentWindow, const RunRecording& recording)
{
    RecordingOperator recorder(op);
    const platform::Result<RunLocks> locks = lockRun(startup, selection, recorder);
    if (!locks) {
        const QString text = QString::fromStdString(locks.status().message());
        if (locks.status().isBusy())
            recorder.showMessage(text);
        else
            recorder.reportError(text);
        RunFacts facts;
        facts.started = facts.ended = QDateTime::currentDateTime();
        facts.outcome = locks.status().isBusy() ? RunOutcome::Busy : RunOutcome::Error;
        // A run that waits its turn has failed nobody: only its report tells of it.
        RunRecording refused = recording;
        if (facts.outcome == RunOutcome::Busy)
            refused.beforeKeeping = nullptr;
        keepRun(facts, false, session, settings, recorder, refused, op);
        return facts.outcome;
    }
    // A proxy setting that is not usable stops the run before anything is prepared: a run
    // that connected directly instead could deliver where the office forbids it, or not at all.
    const platform::Result<ProxyPolicy> proxy = proxyPolicy(*session.install);
    if (!proxy) {
        op.reportError(QString::fromStdString(proxy.status().message()));
        return RunOutcome::Error;
    }
    DeliveryOptions options;
    options.proxy = *proxy;
    options.retry.policy = startup.retry;
    options.retry.since.start(); // one deadline for all the run's requests
    TransferDelivery delivery(recorder, session, options, startup.useMailHelper, startup.helperPath,
                              parentWindow);
    ZipArchiveStep archive(recorder, delivery, *session.install);
    WatchedArchiveStep watched(archive);
    TransferRunner runner({startup.dataFolder, startup.workFolder}, session, settings, selection,
                          recorder, watched);
    RunFacts facts;
    facts.started = QDateTime::currentDateTime();
    facts.outcome = runner.run();
    emptyWorkFolder(startup.workFolder, recorder);
    facts.ended = QDateTime::currentDateTime();
    keepRun(facts, watched.reached(), session, settings, recorder, recording, op);
    return facts.outcome;
}

} // namespace tovo
