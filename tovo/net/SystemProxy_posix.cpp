#include "tovo/net/SystemProxy.h"

namespace tovo::curl {

std::optional<QByteArray> systemProxyFor(const QByteArray& server)
{
    // http_proxy, https_proxy, ftp_proxy, all_proxy and no_proxy, as curl reads them when
    // no proxy is set on the handle.
    (void)server;
    return std::nullopt;
}

} // namespace tovo::curl
