#include "tovo/cli/RunCommand.h"

#include "tovo/app/ConsoleText.h"
#include "tovo/app/HealthCheck.h"
#include "tovo/app/ProxyChoice.h"
#include "tovo/app/Startup.h"
#include "tovo/app/StartupChoice.h"
#include "tovo/app/TransferChain.h"
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/ConsoleOperator.h"
#include "tovo/cli/DataSetChoice.h"
#include "tovo/cli/ExitCodes.h"
#include "tovo/core/TransferSession.h"
#include "tovo/delivery/FailureMail.h"
#include "tovo/history/HistoryTexts.h"

#include "platform/Console.h"
#include "platform/StopSignals.h"

#include <cstdio>

namespace tovo {

namespace {

// The office's e-mail about a failed run, sent once, before the run's record is kept: the
// record says whether it went, and no later run sends it again.
void noticeOfFailure(const StartupContext& context, RunOperator& op, TransferRecord& run)
{
    // A run that the person stopped has failed nobody.
    if (run.succeeded() || run.outcome == QLatin1String(record::kOutcomeCancelled) ||
        context.install.failureMailTo().isEmpty())
        return;
    const platform::Result<ProxyPolicy> proxy = proxyPolicy(context.install);
    if (!proxy) {
        // The run told why already; a mail that went around the office's proxy could not
        // be trusted to arrive either.
        run.failureMail = QLatin1String(record::kFailureMailFailed);
        return;
    }
    DeliveryOptions options;
    options.proxy = *proxy;
    options.retry.policy = context.retry;
    options.retry.since.start();
    const FailureFacts facts{run.dataSet, run.computer,
                             run.started, historyOutcomeText(run.outcome),
                             run.failure, QDateTime::currentDateTime()};
    switch (sendFailureMail(context.install, options, op, facts)) {
    case FailureMailState::Sent:
        run.failureMail = QLatin1String(record::kFailureMailSent);
        break;
    case FailureMailState::Failed:
        run.failureMail = QLatin1String(record::kFailureMailFailed);
        break;
    case FailureMailState::NotAsked:
        break;
    }
}

} // namespace

int runCommand(const CommandLine& line)
{
    Startup startup = startUp(StartupInputs::fromProcess());
    StartupContext& context = startup.context;
    for (const QString& problem :
         {startup.installProblem, startup.dataFolderProblem, startup.settingsProblem}) {
        if (!problem.isEmpty()) {
            writeConsoleLine(stderr, problem);
            return kExitConfiguration;
        }
    }

    if (line.proxy)
        context.install.overrideProxy(*line.proxy);
    context.retry = RetryPolicy::unattended();
    if (line.retries)
        context.retry.tries = *line.retries;
    if (line.retryWait)
        context.retry.firstWait = *line.retryWait;
    context.lockWait = std::chrono::seconds(line.lockWait.value_or(kDefaultLockWait));

    StartupChoice choice;
    if (const int problem = chooseFromCommandLine(line, startup, choice); problem != 0)
        return problem;
    createRunFolders(startup);

    // The output folder as the window starts with it: PRENOS under the first root as
    // VERANT spells it.
    FixedSelection selection;
    selection.root = choice.rootText;
    if (choice.selectedRow >= 0)
        selection.dataSet = choice.dataSetList.at(choice.selectedRow);
    selection.output = startup.defaultOutputFolder;

    TransferSession session(context.install);
    session.root = choice.root;
    session.dataSet = choice.dataSet;
    TransferSettings settings;
    settings.outputFolder = selection.output;

    ConsoleOperator op(stdout, stderr, line.endDate, line.verbosity,
                       line.verbosity != Verbosity::Quiet && platform::isTerminal(stdout));
    // Ctrl+C, SIGTERM or a closing console stop the run at its next safe point, which
    // cleans up as a stop in the window does.
    platform::CancelToken stop;
    const platform::StopSignals onSignals(stop);
    op.watch(&stop);
    HealthCheck health(context.install, op);
    health.runStarted();
    RunRecording recording;
    recording.exitCode = runExitCode;
    recording.reportPath = line.reportPath;
    recording.unattended = true;
    recording.beforeKeeping = [&](TransferRecord& record) { noticeOfFailure(context, op, record); };
    const RunResult result =
        runTransfer(context, session, settings, selection, op, nullptr, recording);
    const ArchiveOutcome archive = result.archive.outcome;
    health.runEnded(
        result.outcome == RunOutcome::HandedOver &&
        (archive == ArchiveOutcome::Delivered || archive == ArchiveOutcome::NotificationFailed));
    op.finish();
    return runExitCode(result);
}

int runExitCode(const RunResult& result)
{
    // A run that waited its turn in vain has done nothing.
    if (result.outcome == RunOutcome::Busy)
        return kExitBusy;
    if (result.outcome == RunOutcome::Cancelled)
        return kExitCancelled;
    const ArchiveOutcome archive =
        result.reachedArchiveStep ? result.archive.outcome : ArchiveOutcome::NotMade;
    // Only an archive that never arrived was lost to the line; one that arrived stands, and
    // a damaged one must be made again whatever the line did. A fault that may pass (a
    // table another program holds, a network that failed) says so too.
    const bool lost = archive == ArchiveOutcome::NotMade || archive == ArchiveOutcome::NotDelivered;
    if (lost && (result.archive.delivery.retriesUsedUp || result.failure.mayPass())) {
        return kExitRetriesUsedUp;
    }
    if (result.outcome != RunOutcome::HandedOver) {
        return kExitNotTransferred;
    }
    switch (archive) {
    case ArchiveOutcome::Delivered:
        return kExitDelivered;
    case ArchiveOutcome::Damaged:
    case ArchiveOutcome::DeliveredIncomplete: // "Ponovite prenos!"
        return kExitArchiveDamaged;
    case ArchiveOutcome::MailNotHandedOver:
        return kExitMailNotHandedOver;
    case ArchiveOutcome::NotificationFailed:
        return kExitNotificationFailed;
    case ArchiveOutcome::NotMade:
    case ArchiveOutcome::NotDelivered:
        break;
    }
    return kExitNotTransferred;
}

} // namespace tovo
