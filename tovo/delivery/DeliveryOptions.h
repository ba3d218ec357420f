#pragma once
// The limits and retries of every request a delivery makes, made once where a run is
// assembled and handed by const reference to each part of the delivery. Tests that shorten
// waits or limits build their own.

#include "tovo/net/NetTypes.h"
#include "tovo/net/Retry.h"

namespace tovo {

struct DeliveryOptions
{
    // One request for an account file of the maker's web service.
    NetworkLimits accountLimits{.connectSeconds = 10, .totalSeconds = 60};
    // The FTP connection: no limit on the whole, since an archive may be large, but none
    // may stand still for a minute.
    NetworkLimits ftpLimits{.connectSeconds = 15, .totalSeconds = 0, .stallSeconds = 60};
    // One SMTP exchange: a dead server must not hold the run for long.
    NetworkLimits smtpLimits{.connectSeconds = 15, .totalSeconds = 60};
    // The tries of the account downloads, the upload and the notification (while its server
    // never answered), with the run's one deadline.
    RetryContext retry{.policy = RetryPolicy::window()};
    // The way to every server: the installation's proxy, or direct.
    ProxyPolicy proxy{};
};

} // namespace tovo
