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
void keepRun(RunFacts& facts, const TransferSession& session, const TransferSettings& settings,
             const RecordingOperator& recorder, const RunRecording& recording, RunOperator& op)
{
    // A stopped run is recorded wherever it stopped: the history says the person ended it.
    const bool reached =
        facts.result->reachedArchiveStep || facts.result->outcome == RunOutcome::Cancelled;
    if (!reached && recording.reportPath.isEmpty() && !recording.beforeKeeping)
        return;
    facts.session = &session;
    facts.settings = &settings;
    facts.told = recorder.told();
    facts.progress = recorder.progress();
    facts.unattended = recording.unattended;
    if (recording.exitCode)
        facts.exitCode = recording.exitCode(*facts.result);
    TransferRecord record = recordOfRun(facts);
    if (recording.beforeKeeping)
        recording.beforeKeeping(record);
    keepRecord(record, reached ? historyPathOf(session) : QString(), recording.reportPath, op);
}

// The last line of the progress list: how the run ended, so that a list read later (or a
// headless run's output) never ends in the middle of a step.
QString endLine(const RunResult& result)
{
    if (result.failure.isCancelled() || result.archive.error.isCancelled())
        return QStringLiteral("Prenos je prekinjen.");
    if (result.outcome == RunOutcome::HandedOver) {
        if (result.archive.outcome == ArchiveOutcome::Delivered)
            return QStringLiteral("Prenos je končan.");
        if (result.archive.outcome == ArchiveOutcome::NotificationFailed)
            return QStringLiteral("Prenos je končan, obvestilo pa ni bilo poslano.");
    }
    return QStringLiteral("Prenos ni uspel.");
}

} // namespace

RunResult runTransfer(const StartupContext& startup, TransferSession& session,
                      TransferSettings& settings, RunSelection& selection, RunOperator& op,
                      void* parentWindow, const RunRecording& recording)
{
    RecordingOperator recorder(op);
    const platform::Result<RunLocks> locks = lockRun(startup, selection, recorder);
    if (!locks) {
        if (locks.status().isBusy())
            recorder.showFailure(QString::fromStdString(locks.status().message()), locks.status());
        else
            recorder.reportFailure(locks.status());
        RunResult refused;
        refused.outcome = locks.status().isBusy() ? RunOutcome::Busy : RunOutcome::Error;
        refused.failure = locks.status();
        RunFacts facts;
        facts.started = facts.ended = QDateTime::currentDateTime();
        facts.result = &refused;
        // A run that waits its turn has failed nobody: only its report tells of it.
        RunRecording told = recording;
        if (refused.outcome == RunOutcome::Busy)
            told.beforeKeeping = nullptr;
        keepRun(facts, session, settings, recorder, told, op);
        return refused;
    }
    // A proxy setting that is not usable stops the run before anything is prepared: a run
    // that connected directly instead could deliver where the office forbids it, or not at all.
    const platform::Result<ProxyPolicy> proxy = proxyPolicy(*session.install);
    if (!proxy) {
        op.reportFailure(proxy.status());
        RunResult refused;
        refused.failure = proxy.status();
        return refused;
    }
    // Nor is an archive packed with a cipher the installation did not name.
    const platform::Result<ArchiveCipher> cipher = session.install->archiveEncryption();
    if (!cipher) {
        op.reportFailure(cipher.status());
        RunResult refused;
        refused.failure = cipher.status();
        return refused;
    }
    // Nor is a delivery way the installation did not name, or SFTP without the server's key.
    platform::Status upload = session.install->protocol().status();
    if (upload)
        upload = session.install->sftpHostKeys().status();
    if (!upload) {
        op.reportError(QString::fromStdString(upload.message()));
        RunResult refused;
        refused.failure = upload;
        return refused;
    }
    DeliveryOptions options;
    options.proxy = *proxy;
    options.retry.policy = startup.retry;
    options.retry.since.start(); // one deadline for all the run's requests
    TransferDelivery delivery(recorder, session, options, startup.useMailHelper, startup.helperPath,
                              parentWindow);
    ZipArchiveStep archive(recorder, delivery, *session.install);
    archive.setCipher(*cipher);
    TransferRunner runner({startup.dataFolder, startup.workFolder}, session, settings, selection,
                          recorder, archive);
    RunFacts facts;
    facts.started = QDateTime::currentDateTime();
    const RunResult result = runner.run();
    // A run that ended before its progress list was shown has told everything in its message.
    if (!recorder.progress().isEmpty())
        recorder.addProgressLine(endLine(result));
    emptyWorkFolder(startup.workFolder, recorder);
    facts.ended = QDateTime::currentDateTime();
    facts.result = &result;
    keepRun(facts, session, settings, recorder, recording, op);
    return result;
}

} // namespace tovo
