/*
 * Turns a signed update description into a checked UpdateInfo, and an UpdateInfo back into the
 * text to be signed. Reading starts in readSignedUpdateInfo, which cuts off the signature line,
 * finds the listed key by its fingerprint, verifies the remaining bytes and only then hands them
 * to readText for parsing. Keys reach it through loadUpdateKeys; that and loadUpdateKey rest on
 * keysOfEntry, and adopt computes the fingerprint each key is found by. updateInfoText and
 * withSignatureLine write the layout that the reading side expects, so a change of format has to
 * be made on both sides. Refusals travel back as a Status or Result with Slovenian text.
 */
#include "tovo/update/UpdateInfo.h"

#include "platform/PlainName.h"

#include "tovo_version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace tovo {

// Owns one OpenSSL key together with its fingerprint. UpdateKey is a shared pointer to a const
// object of this type, so copies of a key list share one EVP_PKEY, which is freed with the last of
// them.
struct UpdateKeyData
{
    struct Free
    {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> key;
    QByteArray fingerprint; // SHA-256 of the raw public key; empty for other kinds of key
};

namespace {

constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kMaxVersionChars = 64;
const QByteArray kSignaturePrefix = QByteArrayLiteral("signature ");
constexpr qsizetype kFingerprintBytes = 32;
// The times of the file: UTC, whole seconds, one spelling only.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

// Puts `why` into a fixed sentence and adds the full stop itself, so the reasons passed in are
// clauses without one. The Status also serves as the failed value in functions that return a
// Result.
platform::Status failure(const char* why)
{
    return platform::Status::error(std::string("Opis nadgradnje ni veljaven: ") + why + ".");
}

// Accepts ASCII digits only, no sign, blank or digit of another script. An empty part, as in
// "3..1", is not a number either.
bool isNumber(const QString& part)
{
    if (part.isEmpty())
        return false;
    for (const QChar ch : part)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

// Digit strings of any length, so that no part overflows an integer.
int compareNumbers(const QString& a, const QString& b)
{
    // Leading zeros are skipped, but the last digit always stays: "007" becomes "7" and "0"
    // remains "0". After that the longer string is the larger number ("10" against "9"), and
    // strings of equal length order as text just as they do as numbers.
    qsizetype i = 0, j = 0;
    while (i + 1 < a.size() && a.at(i) == u'0')
        ++i;
    while (j + 1 < b.size() && b.at(j) == u'0')
        ++j;
    const QStringView x = QStringView(a).mid(i), y = QStringView(b).mid(j);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Allows printable ASCII without the blank (0x21 to 0x7e), up to 64 characters. The parts need not
// be numbers: "3.0.24-rc1" passes, and compareVersions then falls back to comparing text if it
// gets as far as that part.
bool isVersionText(const QString& version)
{
    if (version.isEmpty() || version.size() > kMaxVersionChars)
        return false;
    for (const QChar ch : version)
        if (ch.unicode() <= 0x20 || ch.unicode() >= 0x7f)
            return false;
    return true;
}

// Takes ownership of `key`; null gives a null UpdateKey, so the result of an OpenSSL reader can be
// passed in directly. A key of another kind is still adopted, but with an empty fingerprint, by
// which isEd25519 and readSignedUpdateInfo pass it over.
UpdateKey adopt(EVP_PKEY* key)
{
    if (!key)
        return nullptr;
    auto data = std::make_shared<UpdateKeyData>();
    data->key.reset(key);
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_id(key) == EVP_PKEY_ED25519 &&
        EVP_PKEY_get_raw_public_key(key, raw, &length) == 1 && length == sizeof raw)
        data->fingerprint = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(length)),
            QCryptographicHash::Sha256);
    return data;
}

bool isLowerHex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// The fingerprint of a "key " line: exactly 64 lower-case hex digits, or empty.
QByteArray fingerprintOfLine(QStringView line)
{
    // The length is 4 for "key " plus two digits for each of the 32 bytes, 68 in all. The digits
    // are checked first because QByteArray::fromHex skips characters that are not hex instead of
    // failing.
    if (!line.startsWith(u"key ") || line.size() != 4 + 2 * kFingerprintBytes ||
        !isLowerHex(line.mid(4)))
        return {};
    return QByteArray::fromHex(line.mid(4).toLatin1());
}

// A time line "<name> yyyy-MM-ddTHH:mm:ssZ"; invalid unless it is exactly that spelling of
// a real moment.
QDateTime timeOfLine(const QString& line, QLatin1StringView name)
{
    // For "published" the line must have 9 + 1 + 20 = 30 characters. This exact length is also
    // what allows the fixed positions 10 and 19 to be read below.
    if (!line.startsWith(name) || line.size() != name.size() + 1 + 20 ||
        line.at(name.size()) != u' ')
        return {};
    const QString text = line.mid(name.size() + 1);
    if (text.at(10) != u'T' || text.at(19) != u'Z')
        return {};
    const QDateTime time(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                         QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")), Qt::UTC);
    // Writing the time out again and comparing it with the input enforces the single spelling:
    // whatever the parser might tolerate beyond kTimeFormat is refused here.
    if (!time.isValid() || time.toString(kTimeFormat) != text)
        return {};
    return time;
}

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(kTimeFormat);
}

// Returns null for anything that is not strict base64 of a key, which keysOfEntry takes as the
// sign to try the value as a path. Exactly 32 bytes are taken as a raw Ed25519 key, any other
// length as DER.
UpdateKey keyFromBase64(const QString& value)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return nullptr;
    const QByteArray& bytes = *decoded;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() == 32)
        return adopt(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, data, 32));
    const unsigned char* cursor = data;
    UpdateKey key = adopt(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(bytes.size())));
    // d2i_PUBKEY moves `cursor` past what it has read, so a cursor short of the end means extra
    // bytes after the key, and the value is refused.
    return (key && cursor == data + bytes.size()) ? key : nullptr;
}

// Every public key of a PEM file, in order: a file may hold several while the maker
// changes keys.
UpdateKeyList keysFromPemFile(const QString& path)
{
    UpdateKeyList keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    // The memory BIO reads straight from `pem` without copying it, so `pem` has to outlive `bio`;
    // the order of the two declarations ensures that. At most 64 KiB of the file are looked at.
    const QByteArray pem = file.read(64 * 1024);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
    // Each call reads the next PEM block from where the last one stopped. The loop ends at the
    // first call that yields no key, which is also how the end of the data shows.
    while (bio) {
        UpdateKey key = adopt(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        if (!key)
            break;
        keys.push_back(std::move(key));
    }
    // The end of the file leaves a "no start line" error behind; it is no failure.
    ERR_clear_error();
    return keys;
}

// Also demands a full fingerprint, because a key without one could never be matched with the "key"
// line of a description.
bool isEd25519(const UpdateKey& key)
{
    return key && EVP_PKEY_get_id(key->key.get()) == EVP_PKEY_ED25519 &&
           key->fingerprint.size() == kFingerprintBytes;
}

// The keys of one entry of UpdatePublicKey: one line of base64, or a PEM file with one or
// more keys, every one of them Ed25519.
platform::Result<UpdateKeyList> keysOfEntry(const QString& entry, const QString& programFolder)
{
    const QString value = entry.trimmed();
    if (value.isEmpty())
        return platform::Status::error("Vrednost UpdatePublicKey je prazna.");
    // Base64 is tried first. A path such as "maker.pem" fails there because "." is not a base64
    // character. A base64 key of another kind is not refused at this point but goes on as a path,
    // so the error then speaks of a file.
    if (UpdateKey key = keyFromBase64(value); isEd25519(key))
        return UpdateKeyList{key};
    // The folder and the value are joined as they are, so `programFolder` must end with a
    // separator.
    const QString path = QDir::isAbsolutePath(value) ? value : programFolder + value;
    const UpdateKeyList keys = keysFromPemFile(path);
    if (keys.empty())
        return platform::Status::error("UpdatePublicKey: datoteka " + path.toStdString() +
                                       " ne vsebuje javnega ključa.");
    // A single key of another kind refuses the whole file, even when the others are Ed25519. On
    // success the list is never empty, which loadUpdateKey relies on.
    if (!std::all_of(keys.begin(), keys.end(), isEd25519))
        return platform::Status::error("UpdatePublicKey: ključ ni vrste Ed25519.");
    return keys;
}

bool verifySignature(const QByteArray& text, const QByteArray& signature, const UpdateKey& key)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself; there is no separate digest to choose.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key->key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(text.constData()),
                            static_cast<size_t>(text.size())) == 1;
}

// Expects a line that starts with "file ", which readText has checked, hence the search from
// position 5. For "file 20480 <64 digits> VrnMail.exe" the blanks are found at 10 and 75, and the
// name runs from 76 to the end, with any blanks of its own.
platform::Result<UpdateFile> readFileLine(const QString& line)
{
    // "file <size> <sha256> <name>": the name is the rest of the line.
    const qsizetype sizeEnd = line.indexOf(u' ', 5);
    const qsizetype hashEnd = sizeEnd < 0 ? -1 : line.indexOf(u' ', sizeEnd + 1);
    if (hashEnd < 0)
        return failure("vrstici datoteke manjka velikost, kontrolna vsota ali ime");
    const QString size = line.mid(5, sizeEnd - 5);
    const QString hash = line.mid(sizeEnd + 1, hashEnd - sizeEnd - 1);
    UpdateFile file;
    file.name = line.mid(hashEnd + 1);
    // Twelve digits always fit a qint64, and digits alone exclude a negative size. The real limit
    // is kMaxUpdateFileBytes, 1073741824; a size of 0 is accepted.
    bool ok = isNumber(size) && size.size() <= 12;
    file.size = ok ? size.toLongLong(&ok) : 0;
    if (!ok || file.size > kMaxUpdateFileBytes)
        return failure("velikost datoteke ni število v dovoljenem obsegu");
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (hash.size() != 64 || !std::all_of(hash.begin(), hash.end(), isHexDigit))
        return failure("kontrolna vsota ni 64 šestnajstiških števk");
    file.sha256 = QByteArray::fromHex(hash.toLatin1());
    // The name later becomes a file in the program folder, so it must be a plain name, and it must
    // not be that of the staging folder, in any case.
    if (!platform::isPlainName(file.name.toStdString()) ||
        file.name.compare(QLatin1String(kUpdateStagingFolder), Qt::CaseInsensitive) == 0)
        return failure("ime datoteke ni dovoljeno");
    return file;
}

// Parses the description without its signature line. It verifies nothing itself, so it must be
// given only bytes whose signature has been checked.
platform::Result<UpdateInfo> readText(const QByteArray& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString whole = decoder.decode(text);
    // The stateless decoder also reports a character cut off at the end. The required final LF
    // makes the last element of the split empty, and that one is removed. A CR would stay on its
    // line, so text with CRLF already fails at the first line.
    if (decoder.hasError() || !whole.endsWith(u'\n'))
        return failure("besedilo ni v kodiranju UTF-8 ali nima celih vrstic");
    QStringList lines = whole.split(u'\n');
    lines.removeLast();
    // Five lines are the head without any "file" line. Such a description is valid here and gives
    // an empty file list; the callers decide what that means.
    if (lines.size() < 5 || lines.at(0) != QLatin1String(kUpdateInfoMagic))
        return failure("datoteka ni v pričakovani obliki");
    UpdateInfo info;
    info.keyFingerprint = fingerprintOfLine(lines.at(1));
    if (info.keyFingerprint.isEmpty())
        return failure("druga vrstica ne navede ključa");
    info.published = timeOfLine(lines.at(2), QLatin1StringView("published"));
    info.expires = timeOfLine(lines.at(3), QLatin1StringView("expires"));
    if (!info.published.isValid() || !info.expires.isValid())
        return failure("čas objave ali poteka ni zapisan pravilno");
    if (info.expires <= info.published)
        return failure("opis poteče, preden je objavljen");
    if (!lines.at(4).startsWith(QLatin1String("version ")) || !isVersionText(lines.at(4).mid(8)))
        return failure("peta vrstica ne poda različice");
    info.version = lines.at(4).mid(8);
    QSet<QString> seen;
    for (qsizetype k = 5; k < lines.size(); ++k) {
        if (!lines.at(k).startsWith(QLatin1String("file ")))
            return failure("vrstica ne opisuje datoteke");
        auto file = readFileLine(lines.at(k));
        if (!file)
            return file.status();
        // Names that a case-blind file system would take for the same file.
        const QString folded = file->name.toUpper();
        // "tovo.exe" and "TOVO.EXE" fold to the same text and count as a duplicate, since one
        // would overwrite the other on such a file system.
        if (seen.contains(folded))
            return failure("datoteka je navedena dvakrat");
        seen.insert(folded);
        info.files.append(*file);
    }
    if (info.files.size() > kMaxUpdateFiles)
        return failure("navedenih je preveč datotek");
    return info;
}

} // namespace

QString programUpdateVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(TOVO_VERSION_MAJOR)
        .arg(TOVO_VERSION_MINOR)
        .arg(TOVO_VERSION_PATCH);
}

// The first unequal part decides, so "3.0.24" is above "3.0.9" and "3.0" equals "3.0.0". Parts
// after that are not looked at: "3.1.x" against "3.0.1" is settled by 1 against 0. With "3.0.x"
// against "3.0.1" the third part is reached, and the whole texts are compared.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList x = a.split(u'.');
    const QStringList y = b.split(u'.');
    const qsizetype parts = std::max(x.size(), y.size());
    for (qsizetype k = 0; k < parts; ++k) {
        const QString p = k < x.size() ? x.at(k) : QStringLiteral("0");
        const QString q = k < y.size() ? y.at(k) : QStringLiteral("0");
        if (!isNumber(p) || !isNumber(q))
            return sign(QString::compare(a, b, Qt::CaseSensitive));
        if (const int c = compareNumbers(p, q); c != 0)
            return sign(c);
    }
    return 0;
}

bool isMsiPackageName(const QString& name)
{
    return name.size() > 4 && name.endsWith(QLatin1String(".msi"), Qt::CaseInsensitive) &&
           platform::isPlainName(name.toStdString());
}

platform::Result<UpdateFile> msiPackageOf(const UpdateInfo& info)
{
    if (info.files.size() != 1)
        return failure("opis paketa MSI ne navede natanko ene datoteke");
    if (!isMsiPackageName(info.files.front().name))
        return failure("datoteka opisa paketa MSI ni paket MSI");
    return info.files.front();
}

platform::Status programFilesOf(const UpdateInfo& info)
{
    for (const UpdateFile& file : info.files)
        if (isMsiPackageName(file.name))
            return failure("namesto programskih datotek navaja paket MSI");
    return {};
}

platform::Result<UpdateKey> loadUpdateKey(const QString& setting, const QString& programFolder)
{
    // A ";" separates keys of the list; one key never holds it.
    if (setting.contains(u';'))
        return platform::Status::error("UpdatePublicKey: en ključ ne vsebuje znaka ';'.");
    auto keys = keysOfEntry(setting, programFolder);
    if (!keys)
        return keys.status();
    return keys->front();
}

platform::Result<UpdateKeyList> loadUpdateKeys(const QString& setting, const QString& programFolder)
{
    UpdateKeyList keys;
    for (const QString& entry : setting.split(u';')) {
        // Empty entries are skipped, so a trailing ";" does no harm; a setting made up of nothing
        // else is an error.
        if (entry.trimmed().isEmpty())
            continue;
        auto more = keysOfEntry(entry, programFolder);
        if (!more)
            return more.status();
        keys.insert(keys.end(), more->begin(), more->end());
    }
    if (keys.empty())
        return platform::Status::error("Vrednost UpdatePublicKey je prazna.");
    return keys;
}

QByteArray updateKeyFingerprint(const UpdateKey& key)
{
    return key ? key->fingerprint : QByteArray();
}

// Writes the fields in the order readText expects and checks none of them. The signature covers
// these exact bytes, so even a changed blank makes earlier signatures fail.
QByteArray updateInfoText(const UpdateInfo& info)
{
    QByteArray text = QByteArray(kUpdateInfoMagic) + '\n';
    text += "key " + info.keyFingerprint.toHex() + '\n';
    text += "published " + timeText(info.published).toLatin1() + '\n';
    text += "expires " + timeText(info.expires).toLatin1() + '\n';
    text += "version " + info.version.toUtf8() + '\n';
    for (const UpdateFile& file : info.files)
        text += "file " + QByteArray::number(file.size) + ' ' + file.sha256.toHex() + ' ' +
                file.name.toUtf8() + '\n';
    return text;
}

// `text` must end with LF, because readSignedUpdateInfo looks for the prefix at the start of a
// line.
QByteArray withSignatureLine(const QByteArray& text, const QByteArray& signature)
{
    return text + kSignaturePrefix + signature.toBase64() + '\n';
}

platform::Result<UpdateInfo> readSignedUpdateInfo(const QByteArray& bytes,
                                                  const UpdateKeyList& keys, const QDateTime& now)
{
    if (keys.empty())
        return failure("ni javnega ključa");
    // Finds the last line that begins with the prefix. Without a match, -1 + 1 gives 0, the same
    // value as for a file that begins with the signature and so has no text; both are refused.
    const qsizetype line =
        bytes.startsWith(kSignaturePrefix) ? 0 : bytes.lastIndexOf("\n" + kSignaturePrefix) + 1;
    if (line <= 0)
        return failure("ni podpisa");
    QByteArray encoded = bytes.mid(line + kSignaturePrefix.size());
    if (encoded.endsWith('\n'))
        encoded.chop(1);
    // Strict decoding also makes the signature the last line: only one final LF was removed, and
    // anything after it would bring a line break into the base64.
    const auto signature =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != kSignatureBytes)
        return failure("vrstica s podpisom ni pravilna");
    const QByteArray text = bytes.left(line);

    // The key line names the key; only a key of the installation's list, matched on the
    // whole fingerprint, may verify. The rest of the file is read only after that.
    const QList<QByteArray> head = text.left(256).split('\n');
    if (head.size() < 3 || head.at(0) != kUpdateInfoMagic)
        return failure("datoteka ni v pričakovani obliki");
    const QByteArray named = fingerprintOfLine(QString::fromLatin1(head.at(1)));
    if (named.isEmpty())
        return failure("druga vrstica ne navede ključa");
    UpdateKey key;
    for (const UpdateKey& candidate : keys)
        if (candidate && candidate->fingerprint.size() == kFingerprintBytes &&
            candidate->fingerprint == named)
            key = candidate;
    if (!key)
        return failure("podpisana je s ključem, ki ga namestitev ne pozna");
    if (!verifySignature(text, *signature, key))
        return failure("podpis se ne ujema s ključem namestitve");

    auto info = readText(text);
    if (!info)
        return info;
    // The times are the maker's, signed; they are looked at only now.
    const QDateTime utcNow = now.toUTC();
    // A description is already expired at the very second of `expires`. A publication time exactly
    // 86400 seconds ahead is still accepted, one second more is not.
    if (info->expires <= utcNow)
        return failure("opis nadgradnje je potekel");
    if (info->published > utcNow.addSecs(kMaxPublishedAheadSeconds))
        return failure("čas objave je v prihodnosti");
    return info;
}

} // namespace tovo
