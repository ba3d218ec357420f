#pragma once
// The proxy that the system names for a server (install.ini Proxy=system). On Windows the
// user's Internet Options as WinHTTP reads them: a fixed proxy with its exceptions, an
// automatic configuration script (PAC), automatic detection (WPAD); when the account has none
// of these, the machine's WinHTTP proxy (netsh winhttp). Elsewhere the choice is curl's own,
// from the environment's proxy variables.

#include <QByteArray>

#include <optional>

namespace tovo::curl {

// The proxy for a request to `server` ("scheme://host:port/"), as CURLOPT_PROXY takes it
// ("http://host:port", "socks4://host:port"); empty for a direct connection; nothing when the
// choice is left to curl's reading of the environment.
std::optional<QByteArray> systemProxyFor(const QByteArray& server);

} // namespace tovo::curl
