// Any bytes as the text of an update information file, signed here with the fuzzing key so
// that the reader reaches past the signature; and the same bytes unsigned. What is accepted
// names the fuzzing key, is current, names at most 100 plain files of sizes in range, each
// once, and reads back the same when written again.
#include "platform/PlainName.h"
#include "tovo/update/UpdateInfo.h"

#include "tovo/update/UpdateSigning.h"

#include <QSet>
#include <QTemporaryFile>

#include <cstdlib>

namespace {

// A fixed key (the Ed25519 seed 1, 2, ... 32), so that the seeds can name its fingerprint;
// the maker's own signer signs with it.
const char kPrivateKeyPem[] = "-----BEGIN PRIVATE KEY-----\n"
                              "MC4CAQAwBQYDK2VwBCIEIAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g\n"
                              "-----END PRIVATE KEY-----\n";

const tovo::UpdateSigner& signer()
{
    static const tovo::UpdateSigner made = [] {
        QTemporaryFile pem;
        if (!pem.open() || pem.write(kPrivateKeyPem) != qint64(sizeof kPrivateKeyPem - 1))
            std::abort();
        pem.close();
        platform::Result<tovo::UpdateSigner> loaded =
            tovo::UpdateSigner::fromPemFile(pem.fileName());
        if (!loaded)
            std::abort();
        return *loaded;
    }();
    return made;
}

const tovo::UpdateKeyList& keys()
{
    static const tovo::UpdateKeyList list = [] {
        auto key = tovo::loadUpdateKey(signer().publicKeyBase64(), QStringLiteral("/"));
        if (!key)
            std::abort();
        return tovo::UpdateKeyList{*key};
    }();
    return list;
}

QByteArray signedText(const QByteArray& text)
{
    const QByteArray signature = signer().sign(text);
    if (signature.size() != 64)
        std::abort();
    return tovo::withSignatureLine(text, signature);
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
