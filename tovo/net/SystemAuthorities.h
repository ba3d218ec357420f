#pragma once
// The certificate authorities that the system trusts, as PEM text, for a request that adds
// the installation's own (CaBundle) to them: handing curl a bundle of its own replaces the
// system's authorities with it, with OpenSSL (the bundle file curl was built with) and
// with Schannel (the Windows store "ROOT") alike.

#include <QByteArray>

namespace tovo::curl {

QByteArray systemAuthorities();

} // namespace tovo::curl
