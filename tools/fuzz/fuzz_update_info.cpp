// Any bytes as the text of an update information file, signed here with the fuzzing key so
// that the reader reaches past the signature; and the same bytes unsigned. What is accepted
// names the fuzzing key, is current, names at most 100 plain files of sizes in range, each
// once, and reads back the same when written again.
#include "platform/PlainName.h"
#include "tovo/update/UpdateInfo.h"

#include <QSet>

#include <openssl/evp.h>

#include <cstdlib>

namespace {

// A fixed key, so that the seeds can name its fingerprint.
const unsigned char kSeed[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

EVP_PKEY* privateKey()
{
    static EVP_PKEY* key =
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed, sizeof kSeed);
    if (!key)
        std::abort();
    return key;
}

const tovo::UpdateKeyList& keys()
{
    static const tovo::UpdateKeyList list = [] {
        unsigned char raw[32];
        size_t length = sizeof raw;
        if (EVP_PKEY_get_raw_public_key(privateKey(), raw, &length) != 1 || length != 32)
            std::abort();
        const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64();
        auto key = tovo::loadUpdateKey(QString::fromLatin1(base64), QStringLiteral("/"));
        if (!key)
            std::abort();
        return tovo::UpdateKeyList{*key};
    }();
    return list;
}

QByteArray signedText(const QByteArray& text)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    const bool ok =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, privateKey()) == 1 &&
        EVP_DigestSign(ctx, signature, &length,
                       reinterpret_cast<const unsigned char*>(text.constData()),
                       static_cast<size_t>(text.size())) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        std::abort();
    return tovo::withSignatureLine(
        text, QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length)));
}

void check(const tovo::UpdateInfo& info, const QDateTime& now)
{
    if (info.keyFingerprint != tovo::updateKeyFingerprint(keys().front()) ||
        !(info.published < info.expires) || info.expires <= now ||
        info.published > now.addSecs(tovo::kMaxPublishedAheadSeconds) ||
        info.files.size() > tovo::kMaxUpdateFiles)
        std::abort();
    QSet<QString> names;
    for (const tovo::UpdateFile& file : info.files) {
        if (file.size < 0 || file.size > tovo::kMaxUpdateFileBytes || file.sha256.size() != 32 ||
            !platform::isPlainName(file.name.toStdString()) || names.contains(file.name.toUpper()))
            std::abort();
        names.insert(file.name.toUpper());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QDateTime now(QDate(2027, 1, 1), QTime(12, 0), Qt::UTC);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)tovo::readSignedUpdateInfo(bytes, keys(), now);

    // Text with a signature line of its own is not what the maker signs.
    if (bytes.startsWith("signature ") || bytes.contains("\nsignature "))
        return 0;
    const platform::Result<tovo::UpdateInfo> info =
        tovo::readSignedUpdateInfo(signedText(bytes), keys(), now);
    if (!info)
        return 0;
    check(*info, now);
    const QByteArray again = tovo::updateInfoText(*info);
    const platform::Result<tovo::UpdateInfo> reread =
        tovo::readSignedUpdateInfo(signedText(again), keys(), now);
    if (!reread || tovo::updateInfoText(*reread) != again)
        std::abort();
    return 0;
}
