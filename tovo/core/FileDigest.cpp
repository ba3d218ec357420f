#include "tovo/core/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace tovo {

namespace {

constexpr qint64 kPieceBytes = 1024 * 1024;

QCryptographicHash::Algorithm hashAlgorithm(ChecksumKind kind)
{
    switch (kind) {
    case ChecksumKind::Sha1:
        return QCryptographicHash::Sha1;
    case ChecksumKind::Md5:
        return QCryptographicHash::Md5;
    case ChecksumKind::Sha256:
    case ChecksumKind::Crc32:
        break;
    }
    return QCryptographicHash::Sha256;
}

} // namespace

platform::Result<FileDigest> digestOfFile(const QString& path, ChecksumKind kind,
                                          const std::function<void()>& pump)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return platform::Status::error("cannot read " + path.toStdString());
    const bool crc = kind == ChecksumKind::Crc32;
    QCryptographicHash hash(hashAlgorithm(kind));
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
        else
            hash.addData(QByteArrayView(piece.constData(), read));
        digest.size += read;
        if (pump)
            pump();
    }
    if (crc) {
        digest.digest = QByteArray(4, Qt::Uninitialized);
        qToBigEndian(static_cast<quint32>(sum), digest.digest.data());
    } else {
        digest.digest = hash.result();
    }
    return digest;
}

} // namespace tovo
