#include "tovo/app/TransferChain.h"

#include "tovo/app/ProxyChoice.h"
#include "tovo/app/Startup.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/TransferDelivery.h"
#include "tovo/prepare/ZipArchiveStep.h"

namespace tovo {

RunResult runTransfer(const StartupContext& startup, TransferSession& session,
                      TransferSettings& settings, RunSelection& selection, RunOperator& op,
                      void* parentWindow, const RunRecording& recording)
{
    RecordingOperator recorder(op);
    // A proxy setting that is not usable stops the run before anything is prepared: a run
    // that connected directly instead could deliver where the office forbids it, or not at all.
    const platform::Result<ProxyPolicy> proxy = proxyPolicy(*session.install);
    if (!proxy) {
        op.reportError(QString::fromStdString(proxy.status().message()));
        RunResult refused;
        refused.failure = proxy.status();
        return refused;
    }
    DeliveryOptions options;
    options.proxy = *proxy;
    options.retry.policy = startup.retry;
    options.retry.since.start(); // one deadline for all the run's requests
    TransferDelivery delivery(recorder, session, options, startup.useMailHelper, startup.helperPath,
                              parentWindow);
    ZipArchiveStep archive(recorder, delivery, *session.install);
    TransferRunner runner({startup.dataFolder, startup.workFolder}, session, settings, selection,
                          recorder, archive);
    RunFacts facts;
    facts.started = QDateTime::currentDateTime();
    const RunResult result = runner.run();
    facts.ended = QDateTime::currentDateTime();
    if (!result.reachedArchiveStep && recording.reportPath.isEmpty() && !recording.beforeKeeping)
        return result;

    facts.result = &result;
    facts.session = &session;
    facts.settings = &settings;
    facts.told = recorder.told();
    facts.unattended = recording.unattended;
    if (recording.exitCode)
        facts.exitCode = recording.exitCode(result);
    TransferRecord record = recordOfRun(facts);
    if (recording.beforeKeeping)
        recording.beforeKeeping(record);
    keepRecord(record, result.reachedArchiveStep ? historyPathOf(session) : QString(),
               recording.reportPath, op);
    return result;
}

} // namespace tovo
