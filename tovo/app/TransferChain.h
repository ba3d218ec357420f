#pragma once
// One transfer run as the window and the headless run both perform it: the delivery, the
// archive step and the run, assembled around the caller's session and settings, and the
// run's record in the data set's transfer history.

#include "tovo/app/RunRecording.h"
#include "tovo/prepare/TransferRunner.h"

namespace tovo {

class RunOperator;
class RunSelection;
struct StartupContext;
struct TransferSession;
struct TransferSettings;

// Performs one run and returns what its steps achieved. `parentWindow` is the window that a
// mail client's dialog belongs to (null without a window). Every outcome has been told to
// the person when it returns. A run that reached the archive step leaves its record in the
// history; `recording` adds the exit code to it and asks for the report file, which every
// run writes.
RunResult runTransfer(const StartupContext& startup, TransferSession& session,
                      TransferSettings& settings, RunSelection& selection, RunOperator& op,
                      void* parentWindow = nullptr, const RunRecording& recording = {});

} // namespace tovo
