#pragma once
// The installation's proxy as every request of the program takes it: made here alone from
// install.ini Proxy, ProxyUser and ProxyPassword (or from --proxy for one run).

#include "platform/Status.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/net/NetTypes.h"

namespace tovo {

// The proxy of `install`; a failed Result with the Slovenian reason when its setting is not
// usable (the text never shows the value, a user or a password).
platform::Result<ProxyPolicy> proxyPolicy(const InstallSettings& install);

} // namespace tovo
