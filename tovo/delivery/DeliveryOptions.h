#pragma once
// The limits and retries of every request a delivery makes, made once where a run is
// assembled and handed by const reference to each part of the delivery. Tests that shorten
// waits or limits build their own.

#include "tovo/net/NetTypes.h"
#include "tovo/net/Retry.h"

namespace tovo {

struct DeliveryOptions
{
    // One request for an account file of the maker's web service. An account file is a few
    // hundred bytes: a service that sends less than 100 bytes a second for 10 s is slow, a
    // time-out that may pass.
    NetworkLimits accountLimits{
        .connectSeconds = 10, .totalSeconds = 60, .stallSeconds = 10, .lowSpeedBytes = 100};
    // The FTP connection: none of its requests may stand still for a minute, and one request
    // (the archive's STOR) ends after 6 hours, which even a large archive over a slow office
    // line does not need.
    NetworkLimits ftpLimits{.connectSeconds = 15, .totalSeconds = 6 * 60 * 60, .stallSeconds = 60};
    // One SMTP exchange: a dead server must not hold the run for long.
    NetworkLimits smtpLimits{.connectSeconds = 15, .totalSeconds = 60};
    // The tries of the account downloads, the upload and the notification (while its server
    // never answered), with the run's one deadline.
    RetryContext retry{.policy = RetryPolicy::window()};
    // The way to every server: the installation's proxy, or direct.
    ProxyPolicy proxy{};
};

} // namespace tovo
