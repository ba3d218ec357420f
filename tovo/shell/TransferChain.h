#pragma once
// One transfer run as the window and the headless run both perform it: the delivery, the
// archive step and the run, assembled around the caller's session and settings.

#include "tovo/prepare/TransferRunner.h"

namespace tovo {

class RunOperator;
class RunSelection;
struct StartupContext;
struct TransferSession;
struct TransferSettings;

// Performs one run. `parentWindow` is the window that a mail client's dialog belongs to
// (null without a window). Every outcome has been told to the person when it returns.
RunOutcome runTransfer(const StartupContext& startup, TransferSession& session,
                       TransferSettings& settings, RunSelection& selection, RunOperator& op,
                       void* parentWindow = nullptr);

} // namespace tovo
