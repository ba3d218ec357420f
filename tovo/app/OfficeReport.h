#pragma once
// The last lines of `tovo --help` for an administrator: where each office setting came from.

#include "tovo/core/InstallSettings.h"

#include <QString>

namespace tovo {

// One line per office key with its source ("okolje" for VERANT of the environment) and the
// file or registry key, never the value (an address may carry a key); then the order of the
// places, and every place refused and name ignored. `verantOfEnvironment`: VERANT as the
// environment gives it.
QString officeSettingsReport(const InstallSettings& install, const QString& verantOfEnvironment);

// The same for this computer: install.ini beside the program, the office's places, VERANT of
// the environment.
QString officeSettingsReport();

} // namespace tovo
