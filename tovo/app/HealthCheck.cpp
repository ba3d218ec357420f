/*
 * Reports the stages of an unattended run to a monitoring address over HTTP. The constructor
 * settles once whether that happens: m_url is set only when both the address and the proxy are
 * usable, and ping does nothing without it. A failed request ends as a warning on the operator, so
 * callers have no result to handle.
 */
#include "tovo/app/HealthCheck.h"

#include "tovo/app/ProxyChoice.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/net/HttpGet.h"

namespace tovo {

HealthCheck::HealthCheck(const InstallSettings& install, RunOperator& op) : m_op(op)
{
    const platform::Result<QString> url = install.healthCheckUrl();
    if (!url) {
        m_op.showWarning(QStringLiteral("Opozorilo: ") +
                         QString::fromStdString(url.status().message()));
        return;
    }
    if (url->isEmpty())
        return;
    const platform::Result<ProxyPolicy> proxy = proxyPolicy(install);
    if (!proxy)
        return;
    QString address = *url;
    // The suffixes bring their own slash: "h/x/" is kept as "h/x", and the start ping then goes to
    // "h/x/start".
    while (address.endsWith(u'/'))
        address.chop(1);
    m_url = address;
    m_tls = TlsPolicy{install.caBundle()};
    m_proxy = *proxy;
}

void HealthCheck::runStarted()
{
    ping(QStringLiteral("/start"), QStringLiteral("o začetku prenosa"));
}

void HealthCheck::runEnded(bool delivered)
{
    if (delivered)
        ping(QString(), QStringLiteral("o uspešnem prenosu"));
    else
        ping(QStringLiteral("/fail"), QStringLiteral("o neuspešnem prenosu"));
}

void HealthCheck::ping(const QString& suffix, const QString& what)
{
    if (!m_url)
        return;
    HttpGet request;
    request.url = *m_url + suffix;
    request.limits = kLimits;
    request.tls = m_tls;
    request.proxy = m_proxy;
    request.sizeCap = 4 * 1024; // the services answer "OK"; nothing of it is read
    request.failOnHttpError = true;
    const platform::Result<HttpReply> reply = httpGet(request);
    // Stays empty when the ping counts as received; an overflowing reply does too, since its body
    // is of no interest.
    QString why;
    if (!reply)
        why = QString::fromStdString(reply.status().message());
    else if (reply->error.failed() && !reply->overflow)
        why = describeNetError(reply->error);
    if (!why.isEmpty())
        m_op.showWarning(
            QStringLiteral("Opozorilo: nadzorne storitve (HealthCheckUrl) ni bilo mogoče obvestiti "
                           "%1: %2")
                .arg(what, why));
}

} // namespace tovo
