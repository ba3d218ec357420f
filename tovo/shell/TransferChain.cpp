/*
 * Builds the chain for one transfer from the back: the delivery goes into the archive step, and
 * that into the runner, which starts the work. The start-up retry policy is copied, so starting
 * its clock leaves the caller's policy unchanged.
 */
#include "tovo/shell/TransferChain.h"

#include "tovo/core/TransferSession.h"
#include "tovo/delivery/TransferDelivery.h"
#include "tovo/prepare/ZipArchiveStep.h"
#include "tovo/shell/StartupContext.h"

namespace tovo {

RunOutcome runTransfer(const StartupContext& startup, TransferSession& session,
                       TransferSettings& settings, RunSelection& selection, RunOperator& op,
                       void* parentWindow)
{
    TransferDelivery delivery(op, session, startup.useMailHelper, startup.helperPath, parentWindow);
    delivery.retry = startup.retry;
    delivery.retry.since.start(); // one deadline for all the run's requests
    // `session.install` is dereferenced here, so the caller must set it beforehand.
    ZipArchiveStep archive(op, delivery, *session.install);
    TransferRunner runner({startup.programFolder, startup.workFolder}, session, settings, selection,
                          op, archive);
    return runner.run();
}

} // namespace tovo
