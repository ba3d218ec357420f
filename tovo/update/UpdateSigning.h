#pragma once
// The maker's side of the update: the Ed25519 private key that signs update information
// files (tools/publish-update). The program itself only verifies (UpdateInfo).

#include "platform/Status.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tovo {

class UpdateSigner
{
public:
    // The private key of a PEM file; fails when the file holds no Ed25519 private key.
    static platform::Result<UpdateSigner> fromPemFile(const QString& path);

    // The 64-byte Ed25519 signature of `text`; empty when signing failed.
    QByteArray sign(const QByteArray& text) const;

    // The public half as install.ini UpdatePublicKey takes it: the 32 raw bytes in base64.
    QString publicKeyBase64() const;

private:
    struct Key;
    explicit UpdateSigner(std::shared_ptr<Key> key);
    std::shared_ptr<Key> m_key;
};

} // namespace tovo
