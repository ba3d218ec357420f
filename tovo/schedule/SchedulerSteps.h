#pragma once
// What the three schedulers share: their Slovenian refusals and their unit and task files.

#include "platform/Status.h"
#include "tovo/schedule/CommandRunner.h"
#include "tovo/schedule/ScheduleProgram.h"
#include "tovo/schedule/TransferSchedule.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovo::schedulerSteps {

inline const char* const kNotSet = "Urnika ni bilo mogoče nastaviti";
inline const char* const kNotRemoved = "Urnika ni bilo mogoče odstraniti";
inline const char* const kNotRead = "Urnikov ni bilo mogoče prebrati";

// The system's refusal, without its own words: they may name the user or the computer.
platform::Status refused(const char* what, const CommandOutcome& outcome);

// Started and ended with exit code 0.
bool succeeded(const CommandOutcome& outcome);

// The refusal of names the scheduler cannot carry; nothing when it can.
std::optional<platform::Status> refusedNames(const TransferSchedule& schedule,
                                             const ScheduleProgram& program, bool taskScheduler);

// The whole file; nothing when it cannot be read (or does not exist).
std::optional<QByteArray> readFile(const QString& path);

// The whole file under its name, or the old one left as it was; false when it failed.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace tovo::schedulerSteps
