#include "tovo/core/FileDigest.h"

#include <QFile>
#include <QtEndian>

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>

namespace tovo {

namespace {

constexpr qint64 kPieceBytes = 1024 * 1024;

// OpenSSL's digests use the processor's SHA instructions: the SHA-256 of a run's archive
// takes a tenth of a second per 150 MB, where a portable implementation took over half a
// second while the clerk waited between packing and testing.
const EVP_MD* hashAlgorithm(ChecksumKind kind)
{
    switch (kind) {
    case ChecksumKind::Sha1:
        return EVP_sha1();
    case ChecksumKind::Md5:
        return EVP_md5();
    case ChecksumKind::Sha256:
    case ChecksumKind::Crc32:
        break;
    }
    return EVP_sha256();
}

struct HashFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

platform::Result<FileDigest> digestOfFile(const QString& path, ChecksumKind kind,
                                          const std::function<void()>& pump)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return platform::Status::error("cannot read " + path.toStdString());
    const bool crc = kind == ChecksumKind::Crc32;
    const auto cannotHash = [&path] {
        return platform::Status::error("cannot compute the checksum of " + path.toStdString());
    };
    // A CRC-32 is zlib's alone; only the other sums need a digest context.
    const std::unique_ptr<EVP_MD_CTX, HashFree> hash(crc ? nullptr : EVP_MD_CTX_new());
    if (!crc && (!hash || EVP_DigestInit_ex(hash.get(), hashAlgorithm(kind), nullptr) != 1))
        return cannotHash();
    uLong sum = crc32_z(0L, Z_NULL, 0);
    FileDigest digest;
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return platform::Status::error("cannot read " + path.toStdString());
        if (read == 0)
            break;
        if (crc)
            sum = crc32_z(sum, reinterpret_cast<const Bytef*>(piece.constData()),
                          static_cast<z_size_t>(read));
        else if (EVP_DigestUpdate(hash.get(), piece.constData(), static_cast<size_t>(read)) != 1)
            return cannotHash();
        digest.size += read;
        if (pump)
            pump();
    }
    if (crc) {
        digest.digest = QByteArray(4, Qt::Uninitialized);
        qToBigEndian(static_cast<quint32>(sum), digest.digest.data());
    } else {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(hash.get(), bytes, &length) != 1)
            return cannotHash();
        digest.digest =
            QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    }
    return digest;
}

} // namespace tovo
