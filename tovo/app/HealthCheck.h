#pragma once
// The installation's health-check service (install.ini HealthCheckUrl) told of one unattended
// run, by the convention such services share: "<url>/start" when the run begins, "<url>"
// when the archive arrived, "<url>/fail" when it did not. A service that misses the pings
// alerts the office; the run's own result never depends on it.

#include "tovo/net/NetTypes.h"

#include <QString>

#include <optional>

namespace tovo {

class InstallSettings;
class RunOperator;

class HealthCheck
{
public:
    // What a ping may take: a short limit, so that a service that does not answer delays a
    // scheduled run by seconds, not minutes.
    static constexpr NetworkLimits kLimits{5, 10, 0};

    // Reads HealthCheckUrl and the proxy of `install`. Without the key nothing is ever
    // requested; an address that is not https is one warning now (on `op`) and no request
    // follows. A proxy setting that is not usable requests nothing either: the run stops on
    // it with its own message.
    HealthCheck(const InstallSettings& install, RunOperator& op);

    // True when pings are sent.
    bool active() const { return m_url.has_value(); }

    void runStarted();
    // `delivered`: the archive arrived (with or without its notification).
    void runEnded(bool delivered);

private:
    // One GET of the address + `suffix`; a failure is one warning naming `what`.
    void ping(const QString& suffix, const QString& what);

    RunOperator& m_op;
    std::optional<QString> m_url; // without a trailing "/"
    TlsPolicy m_tls;
    ProxyPolicy m_proxy;
};

} // namespace tovo
