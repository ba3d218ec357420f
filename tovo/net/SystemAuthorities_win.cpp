/*
 * Copies the certificates of the Windows ROOT store into one PEM text, leaving out those that have
 * expired or cannot be encoded; a store that does not open gives an empty text.
 */
#include "tovo/net/SystemAuthorities.h"

#include <windows.h>
#include <wincrypt.h>

namespace tovo::curl {

QByteArray systemAuthorities()
{
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr)
        return {};
    QByteArray pem;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context passed in, so cert needs no release of its own, even after a
    // continue.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        // An authority that has expired verifies nothing; leaving it out keeps the bundle short.
        if (CompareFileTime(&cert->pCertInfo->NotAfter, &now) < 0)
            continue;
        DWORD size = 0;
        const DWORD flags = CRYPT_STRING_BASE64HEADER;
        if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, flags, nullptr, &size))
            continue;
        QByteArray text(static_cast<qsizetype>(size), '\0');
        if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, flags, text.data(),
                                  &size))
            continue;
        // The second call sets size to the length without the closing null, which the first call
        // had counted.
        text.truncate(static_cast<qsizetype>(size));
        pem.append(text);
        pem.append('\n');
    }
    CertCloseStore(store, 0);
    return pem;
}

} // namespace tovo::curl
