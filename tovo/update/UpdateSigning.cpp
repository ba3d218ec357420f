/*
 * Signs update texts with an Ed25519 private key through OpenSSL's EVP interface. A signer comes
 * out of the PEM loader, which turns away every other kind of key, so signing and the export of
 * the public half use the held key without asking its type again. Copies of a signer share one
 * key, and small deleter types free the OpenSSL objects on every return path.
 */
#include "tovo/update/UpdateSigning.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tovo {

namespace {

struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

constexpr qsizetype kSignatureBytes = 64;
constexpr size_t kPublicKeyBytes = 32;

} // namespace

// Defined here so that the header needs no OpenSSL types.
struct UpdateSigner::Key
{
    struct Free
    {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> key;
};

UpdateSigner::UpdateSigner(std::shared_ptr<Key> key) : m_key(std::move(key)) {}

platform::Result<UpdateSigner> UpdateSigner::fromPemFile(const QString& path)
{
    const platform::Status none =
        platform::Status::error("no Ed25519 private key in " + path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return none;
    // The limit of 64 KiB bounds the memory a wrong path can cost and keeps the size within the
    // int taken below.
    const QByteArray pem = file.read(64 * 1024);
    // The BIO reads the bytes of `pem` in place, so `pem` must outlive it.
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    auto key = std::make_shared<Key>();
    if (bio)
        key->key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key->key || EVP_PKEY_get_id(key->key.get()) != EVP_PKEY_ED25519)
        return none;
    return UpdateSigner(std::move(key));
}

QByteArray UpdateSigner::sign(const QByteArray& text) const
{
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    QByteArray signature(kSignatureBytes, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written.
    size_t length = static_cast<size_t>(signature.size());
    // Ed25519 signs the message itself; there is no separate digest to choose.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key->key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(text.constData()),
                       static_cast<size_t>(text.size())) != 1 ||
        length != static_cast<size_t>(kSignatureBytes))
        return {};
    return signature;
}

QString UpdateSigner::publicKeyBase64() const
{
    unsigned char raw[kPublicKeyBytes];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(m_key->key.get(), raw, &length) != 1 || length != sizeof raw)
        return QString();
    // 32 raw bytes become 44 base64 characters, the last one padding.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(length)).toBase64());
}

} // namespace tovo
