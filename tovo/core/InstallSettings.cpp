/*
 * Turns install.ini, with the office settings laid over it, into checked values. load() copies the
 * known keys of [Install] as plain strings into one map under upper-cased names, and
 * overlayOffice() writes the office's values into the same map while noting where they came from.
 * Getters therefore look in one place, and an error can still name the source of a value. text()
 * and number() fail when a value is missing, while optionalText() gives an empty string, and
 * parsing happens only when a getter is called. overlayOffice() has to run before the getters,
 * since an earlier call would still answer with install.ini's value.
 */
#include "tovo/core/InstallSettings.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <string_view>

namespace tovo {

namespace {

constexpr const char* kSection = "Install";

// load() copies only the names listed here, so a new setting has to be added to this list as well
// as given a getter; otherwise its value in install.ini stays unread and the getter sees it as
// absent.
constexpr const char* kKeys[] = {
    "AccountUrl",        "AccountFallbackUrl",
    "SmtpAccountFile",   "SenderAddress",
    "UpdateInfoUrl",     "UpdatePublicKey",
    "ScrambleSeed",      "ScrambleMultiplier",
    "ScrambleAddend",    "ArchivePassword",
    "AnsiCodePage",      "OemCodePage",
    "CaBundle",          "FtpTls",
    "MakerName",         "MakerWebsite",
    "MakerEmail",        "Proxy",
    "ProxyUser",         "ProxyPassword",
    "OverdueDays",       "HealthCheckUrl",
    "FailureMailTo",     "FailureSmtpAccountFile",
    "ArchiveEncryption", "Protocol",
    "SftpHostKey",       "UpdateOffer",
};

// Changes ASCII letters alone, whatever the locale, so the map keys come out the same on every
// computer: "FtpTls" becomes "FTPTLS". Each lookup in m_values and m_officeOrigins has to go
// through it, or it misses the stored key.
std::string upper(std::string_view key)
{
    std::string out(key);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Decimal digits, or hexadecimal digits after "0x"/"0X"; nothing else.
std::optional<qint64> parseNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // Eight digits give at most 0xFFFFFFFF, which fits in qint64. The prefix is cut off only
        // once, so "0x0x12" leaves an 'x' among the digits and is refused below.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        for (const QChar ch : digits)
            if (!ch.isDigit() && !QStringLiteral("abcdefABCDEF").contains(ch))
                return std::nullopt;
        value = digits.toLongLong(&ok, 16);
    } else {
        if (t.isEmpty() || t.size() > 10)
            return std::nullopt;
        // toLongLong() would accept a sign, so the characters are checked first: "-5" and "+5" are
        // not numbers here. With ten digits at most, the largest value is 9999999999, which cannot
        // overflow qint64.
        for (const QChar ch : t)
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
        value = t.toLongLong(&ok, 10);
    }
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

InstallSettings InstallSettings::load(const QString& path)
{
    InstallSettings s;
    s.m_path = path;
    const QFileInfo info(path);
    // The flag records only that a readable file was there. When reading it fails below, the
    // object has no values but the flag stays true, so text() then reports a missing key and not a
    // missing file.
    s.m_fileFound = info.isFile() && info.isReadable();
    if (!s.m_fileFound)
        return s;
    // Read once; a file beyond the bound of a settings file has no keys.
    const platform::Result<platform::IniValues> ini = platform::IniFile(path.toStdString()).read();
    if (!ini)
        return s;
    // A key without a value is stored as an empty string, which text() and codePage() treat just
    // like an absent key.
    for (const char* key : kKeys)
        if (ini->hasKey(kSection, key))
            s.m_values[upper(key)] = ini->readString(kSection, key);
    return s;
}

InstallSettings InstallSettings::fromValues(const std::map<std::string, std::string>& values,
                                            const QString& path)
{
    InstallSettings s;
    s.m_path = path;
    s.m_fileFound = true;
    // Two names that differ only in case fall on the same key, and the later one in the map's byte
    // order wins: of "PROXY" and "proxy", the value of "proxy" stays. Names outside kKeys are kept
    // too, unlike in load().
    for (const auto& [key, value] : values)
        s.m_values[upper(key)] = value;
    return s;
}

InstallSettings InstallSettings::loadForComputer(const QString& path)
{
    InstallSettings s = load(path);
    // Runs even when load() found no file, so an office key can have a value on a computer without
    // install.ini.
    s.overlayOffice(OfficeSettings::machine());
    return s;
}

void InstallSettings::overlayOffice(const OfficeSettings& office)
{
    m_office = office;
    m_officeOrigins.clear();
    for (const QString& key : OfficeSettings::officeKeys()) {
        // VERANT is kept out of m_values, so it is answered from m_office directly, by
        // officeVerant() and officeOrigin().
        if (key == QLatin1String("VERANT"))
            continue;
        if (const std::optional<OfficeSettings::Choice> chosen = office.value(key)) {
            m_values[upper(key.toStdString())] = chosen->value.toStdString();
            m_officeOrigins.emplace(upper(key.toStdString()), *chosen);
        }
    }
}

std::optional<OfficeSettings::Choice> InstallSettings::officeOrigin(const QString& key) const
{
    const std::string name = upper(key.toStdString());
    // The office origins are asked first because m_values no longer shows whether a value was
    // overlaid. Only a key without such an origin may be put down to install.ini, at the end of
    // this method.
    if (const auto found = m_officeOrigins.find(name); found != m_officeOrigins.end())
        return found->second;
    if (key.compare(QLatin1String("VERANT"), Qt::CaseInsensitive) == 0)
        return m_office.value(key);
    const auto own = m_values.find(name);
    if (!m_fileFound || own == m_values.end() ||
        QString::fromStdString(own->second).trimmed().isEmpty())
        return std::nullopt;
    return OfficeSettings::Choice{QString::fromStdString(own->second), OfficeSource::InstallFile,
                                  m_path};
}

QString InstallSettings::officeVerant() const
{
    const std::optional<OfficeSettings::Choice> chosen = m_office.value(QStringLiteral("VERANT"));
    return chosen ? chosen->value : QString();
}

bool InstallSettings::updateOffered() const
{
    return optionalText("UpdateOffer").trimmed() != QLatin1String("0");
}

// An empty result tells the caller to word its error for install.ini instead of an office place.
std::optional<std::string> InstallSettings::officePlace(const char* key) const
{
    const auto found = m_officeOrigins.find(upper(key));
    if (found == m_officeOrigins.end())
        return std::nullopt;
    return officeSourceName(found->second.source).toStdString() + " " +
           found->second.where.toStdString();
}

// The folder comes from the QCoreApplication object, which must exist before this is called.
QString InstallSettings::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("install.ini"));
}

// The basis of the getters that need a value: an empty value counts as missing. The map is
// searched before the file flag is looked at, and the text is returned untrimmed, so a caller that
// compares or parses it trims it itself.
platform::Result<QString> InstallSettings::text(const char* key) const
{
    // An office key may come from another place even when install.ini is missing.
    if (const auto given = m_values.find(upper(key));
        given != m_values.end() && !given->second.empty())
        return QString::fromStdString(given->second);
    if (!m_fileFound)
        return platform::Status::error(
            "Datoteka z nastavitvami namestitve " + m_path.toStdString() +
            " ne obstaja; v razdelku [Install] mora podati " + key + ".");
    const auto it = m_values.find(upper(key));
    if (it == m_values.end() || it->second.empty())
        return platform::Status::error("Datoteka z nastavitvami namestitve " +
                                       m_path.toStdString() + " v razdelku [Install] ne poda " +
                                       key + ".");
    return QString::fromStdString(it->second);
}

platform::Result<int> InstallSettings::number(const char* key, int min, int max) const
{
    const platform::Result<QString> t = text(key);
    if (!t)
        return t.status();
    const std::optional<qint64> value = parseNumber(*t);
    // The range is compared in 64 bits before the cast, so 4294967295 is refused and does not wrap
    // round to -1 as an int.
    if (value && *value >= min && *value <= max)
        return static_cast<int>(*value);
    if (const std::optional<std::string> place = officePlace(key))
        return platform::Status::error(std::string("Vrednost ") + key + " v " + *place +
                                       " ni število od " + std::to_string(min) + " do " +
                                       std::to_string(max) + ".");
    return platform::Status::error(std::string("Vrednost ") + key + " v [Install] datoteke " +
                                   m_path.toStdString() + " ni število od " + std::to_string(min) +
                                   " do " + std::to_string(max) + ".");
}

// Only an absent or empty value takes the default. Anything else must pass number(), so a mistyped
// code page is reported and not quietly replaced by `def`.
platform::Result<int> InstallSettings::codePage(const char* key, int def) const
{
    const auto it = m_values.find(upper(key));
    if (it == m_values.end() || it->second.empty())
        return def;
    return number(key, 1, 65535);
}

// The account files carry the FTP and SMTP passwords, and whoever answers in place of the
// service chooses where the archive goes: they are fetched over verified HTTPS only.
platform::Result<QString> InstallSettings::httpsUrl(const char* key) const
{
    const platform::Result<QString> url = text(key);
    if (url && !url->trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return platform::Status::error(
            std::string(key) + " v datoteki z nastavitvami namestitve " + m_path.toStdString() +
            " mora biti naslov https://: podatki računa vsebujejo gesla in se prenašajo samo "
            "šifrirano.");
    return url;
}
platform::Result<QString> InstallSettings::accountUrl() const
{
    return httpsUrl("AccountUrl");
}
platform::Result<QString> InstallSettings::accountFallbackUrl() const
{
    // httpsUrl() fails on a missing value, so the optional address is tested for blank first; an
    // empty result means that there is no fallback.
    if (optionalText("AccountFallbackUrl").trimmed().isEmpty())
        return QString();
    return httpsUrl("AccountFallbackUrl");
}
platform::Result<QString> InstallSettings::smtpAccountFile() const
{
    return text("SmtpAccountFile");
}
platform::Result<QString> InstallSettings::senderAddress() const
{
    return text("SenderAddress");
}
platform::Result<QString> InstallSettings::updateInfoUrl() const
{
    return text("UpdateInfoUrl");
}
platform::Result<QString> InstallSettings::updatePublicKey() const
{
    return text("UpdatePublicKey");
}

// The bound 0xFFFF keeps the casts to quint16 below from cutting off bits. The first constant that
// is missing or out of range decides the error.
platform::Result<ScrambleKey> InstallSettings::scrambleKey() const
{
    const platform::Result<int> seed = number("ScrambleSeed", 0, 0xFFFF);
    if (!seed)
        return seed.status();
    const platform::Result<int> multiplier = number("ScrambleMultiplier", 0, 0xFFFF);
    if (!multiplier)
        return multiplier.status();
    const platform::Result<int> addend = number("ScrambleAddend", 0, 0xFFFF);
    if (!addend)
        return addend.status();
    return ScrambleKey{static_cast<quint16>(*seed), static_cast<quint16>(*multiplier),
                       static_cast<quint16>(*addend)};
}

platform::Result<QString> InstallSettings::encipheredArchivePassword() const
{
    platform::Result<QString> t = text("ArchivePassword");
    if (!t)
        return t;
    // Starts from the exact length, and one wrong character then clears the flag for good. The
    // message states the rule without showing the value.
    bool hex = t->size() == 34;
    for (const QChar ch : *t)
        hex = hex && (ch.isDigit() || QStringLiteral("abcdefABCDEF").contains(ch));
    if (!hex)
        return platform::Status::error("Vrednost ArchivePassword v [Install] datoteke " +
                                       m_path.toStdString() + " ni 34 šestnajstiških števk.");
    return t;
}

// Goes from the format check through the scramble constants and the unscrambling to the code page,
// stopping at the first failure. The messages name the keys and the file but never the text,
// because both forms of the password are secret.
platform::Result<QByteArray> InstallSettings::archivePassword() const
{
    const platform::Result<QString> enciphered = encipheredArchivePassword();
    if (!enciphered)
        return enciphered.status();
    const platform::Result<ScrambleKey> key = scrambleKey();
    if (!key)
        return key.status();
    const QString plain = unscrambleText(*enciphered, *key);
    const std::string where = " (ArchivePassword, ScrambleSeed, ScrambleMultiplier in "
                              "ScrambleAddend v [Install] datoteke " +
                              m_path.toStdString() + ").";
    // An empty result means that the unscrambling gave no text. A NUL character is refused as
    // well, since it would end the password early wherever it is handled as a C string.
    if (plain.isEmpty() || plain.contains(QChar(0)))
        return platform::Status::error("Gesla za arhiv ni mogoče dešifrirati" + where);
    bool lossless = true;
    const std::string bytes = platform::CodePage::ansi().fromUtf8(plain.toStdString(), &lossless);
    if (!lossless)
        return platform::Status::error("Geslo za arhiv ima znake, ki jih kodna stran " +
                                       std::to_string(platform::CodePage::ansi().number()) +
                                       " ne pozna" + where);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

platform::Result<int> InstallSettings::ansiCodePage() const
{
    return codePage("AnsiCodePage", 1250);
}
platform::Result<int> InstallSettings::oemCodePage() const
{
    return codePage("OemCodePage", 852);
}

// Cannot fail: an absent key and an empty one both give an empty string. Callers that must tell
// the user about a missing value use text() instead.
QString InstallSettings::optionalText(const char* key) const
{
    const auto it = m_values.find(upper(key));
    return it == m_values.end() ? QString() : QString::fromStdString(it->second);
}

QString InstallSettings::caBundle() const
{
    const QString value = optionalText("CaBundle");
    if (value.isEmpty() || QFileInfo(value).isAbsolute())
        return value;
    // Resolves against the folder of install.ini and not the working directory, which depends on
    // how the program was started. With /opt/tovo/install.ini, "ca.pem" becomes /opt/tovo/ca.pem.
    return QFileInfo(m_path).dir().filePath(value);
}

platform::Result<int> InstallSettings::overdueDays() const
{
    // A blank value is caught here because number() would fail on it; blank and 0 both turn the
    // warning off.
    if (optionalText("OverdueDays").trimmed().isEmpty())
        return 0;
    return number("OverdueDays", 0, kMostOverdueDays);
}

platform::Result<QString> InstallSettings::healthCheckUrl() const
{
    const QString url = optionalText("HealthCheckUrl").trimmed();
    if (url.isEmpty())
        return QString();
    // The address may carry the service's key for this workstation: it is not repeated.
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || url.size() <= 8) {
        if (const std::optional<std::string> place = officePlace("HealthCheckUrl"))
            return platform::Status::error("HealthCheckUrl v " + *place +
                                           " mora biti naslov https://; nadzorna storitev o tem "
                                           "prenosu ne bo obveščena.");
        return platform::Status::error(
            "HealthCheckUrl v datoteki z nastavitvami namestitve " + m_path.toStdString() +
            " mora biti naslov https://; nadzorna storitev o tem prenosu ne bo obveščena.");
    }
    return url;
}

QString InstallSettings::failureMailTo() const
{
    return optionalText("FailureMailTo").trimmed();
}

platform::Result<QString> InstallSettings::failureSmtpAccountFile() const
{
    const QString own = optionalText("FailureSmtpAccountFile").trimmed();
    if (!own.isEmpty())
        return own;
    // Fails only when neither account file is given, and the error then names SmtpAccountFile.
    return smtpAccountFile();
}

platform::Result<FtpTlsMode> InstallSettings::ftpTls() const
{
    const auto it = m_values.find(upper("FtpTls"));
    const QString value =
        it == m_values.end() ? QString() : QString::fromStdString(it->second).trimmed().toLower();
    if (value.isEmpty() || value == QLatin1String("try"))
        return FtpTlsMode::Try;
    if (value == QLatin1String("off"))
        return FtpTlsMode::Off;
    if (value == QLatin1String("require"))
        return FtpTlsMode::Require;
    // An unknown word is an error and does not fall back to Try: a misspelt "require" would
    // otherwise allow an upload without TLS.
    return platform::Status::error("Vrednost FtpTls v [Install] datoteke " + m_path.toStdString() +
                                   " ni off, try ali require.");
}

// The words must stay those that archiveEncryption() accepts, as they are also written to the
// history record.
QString archiveCipherWord(ArchiveCipher cipher)
{
    return cipher == ArchiveCipher::Aes256 ? QStringLiteral("aes256")
                                           : QStringLiteral("traditional");
}

platform::Result<ArchiveCipher> InstallSettings::archiveEncryption() const
{
    const auto it = m_values.find(upper("ArchiveEncryption"));
    const QString value =
        it == m_values.end() ? QString() : QString::fromStdString(it->second).trimmed();
    if (value.isEmpty() || value.compare(QLatin1String("traditional"), Qt::CaseInsensitive) == 0)
        return ArchiveCipher::Traditional;
    if (value.compare(QLatin1String("aes256"), Qt::CaseInsensitive) == 0)
        return ArchiveCipher::Aes256;
    return platform::Status::badValue("Vrednost ArchiveEncryption=" + value.toStdString() +
                                      " v [Install] datoteke " + m_path.toStdString() +
                                      " ni traditional ali aes256.");
}

platform::Result<UploadProtocol> InstallSettings::protocol() const
{
    const auto it = m_values.find(upper("Protocol"));
    const QString value =
        it == m_values.end() ? QString() : QString::fromStdString(it->second).trimmed();
    // Blank means FTP, but an unknown word fails, so a misspelt "sftp" cannot send the archive by
    // the other protocol.
    if (value.isEmpty() || value.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0)
        return UploadProtocol::Ftp;
    if (value.compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0)
        return UploadProtocol::Sftp;
    return platform::Status::badValue("Vrednost Protocol=" + value.toStdString() +
                                      " v [Install] datoteke " + m_path.toStdString() +
                                      " ni ftp ali sftp.");
}

// Reduces each entry to key type and key: "somehost ssh-ed25519 AAAA note" becomes "ssh-ed25519
// AAAA". A single bad entry fails the whole list, so a mistyped key is not silently dropped from
// the accepted ones.
platform::Result<QStringList> InstallSettings::sftpHostKeys() const
{
    QStringList keys;
    for (const QString& line : optionalText("SftpHostKey").split(u';', Qt::SkipEmptyParts)) {
        QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
        // A known_hosts line may begin with the host it was written for; the key type
        // starts with "ssh-" or "ecdsa-".
        if (!words.isEmpty() && !words.first().startsWith(QLatin1String("ssh-")) &&
            !words.first().startsWith(QLatin1String("ecdsa-")))
            words.removeFirst();
        // The count is tested before words.at(1) is touched. A piece of blanks alone between two
        // ';' has no words and fails here too. With the abort option, fromBase64() gives an empty
        // array for a malformed key.
        if (words.size() < 2 ||
            QByteArray::fromBase64(words.at(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                .isEmpty())
            return platform::Status::badValue("Vrednost SftpHostKey v [Install] datoteke " +
                                              m_path.toStdString() +
                                              " ni seznam ključev strežnika (vrsta ključa in "
                                              "ključ, ločeni s ';').");
        keys << words.at(0) + u' ' + words.at(1);
    }
    // No key learnt on first use: SFTP without a named key is refused before connecting.
    const platform::Result<UploadProtocol> upload = protocol();
    // An invalid Protocol is not reported here; the list is returned as it is, and protocol()
    // gives that error to whoever asks for it.
    if (keys.isEmpty() && upload && *upload == UploadProtocol::Sftp)
        return platform::Status::badValue(
            "Za prenos SFTP v datoteki install.ini ni ključa strežnika (SftpHostKey). Skrbnik "
            "naj prstni odtis ključa preveri pri servisu in ključ vpiše v SftpHostKey.");
    return keys;
}

platform::Result<ProxySetting> parseProxyValue(const QString& value, const std::string& where)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return ProxySetting{};
    if (trimmed.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0) {
        ProxySetting system;
        system.kind = platform::ProxyMode::System;
        return system;
    }
    const platform::Status invalid = platform::Status::error(
        where + " ni none, system ali naslov posredniškega strežnika oblike "
                "http://strežnik:vrata, socks5h://strežnik:vrata ali socks5://strežnik:vrata.");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return invalid;
    // Tested before the general form, so that a user who put the login into the address learns
    // where it belongs.
    if (!url.userInfo().isEmpty())
        return platform::Status::error(where + " ne sme vsebovati uporabniškega imena ali "
                                               "gesla: ta dva sodita v ProxyUser in "
                                               "ProxyPassword v datoteki install.ini.");
    const QString scheme = url.scheme().toLower();
    const bool knownScheme = scheme == u"http" || scheme == u"socks5h" || scheme == u"socks5";
    const bool bare =
        (url.path().isEmpty() || url.path() == u"/") && !url.hasQuery() && !url.hasFragment();
    // port() is -1 when the address has none, so the test below 1 refuses both a missing port and
    // port 0. "gateway:3128" fails as well: QUrl reads "gateway" as the scheme and finds no host.
    if (!knownScheme || url.host().isEmpty() || url.port() < 1 || !bare)
        return invalid;
    // host() gives an IPv6 address without its brackets; they are put back so that its colons are
    // not confused with the one before the port.
    const QString host =
        url.host().contains(u':') ? u'[' + url.host() + u']' : url.host(); // an IPv6 address
    ProxySetting proxy;
    proxy.kind = platform::ProxyMode::Url;
    proxy.url = scheme + QStringLiteral("://") + host + u':' + QString::number(url.port());
    return proxy;
}

// Chooses the address first and then adds the login, which comes from install.ini even when
// --proxy or the office gave the address. The scramble constants are needed only when there is a
// ProxyPassword.
platform::Result<ProxySetting> InstallSettings::proxy() const
{
    const std::string file = " v [Install] datoteke " + m_path.toStdString();
    platform::Result<ProxySetting> setting =
        m_proxyOverride
            ? parseProxyValue(*m_proxyOverride, "Vrednost --proxy")
            : parseProxyValue(optionalText("Proxy"),
                              officePlace("Proxy") ? "Vrednost Proxy v " + *officePlace("Proxy")
                                                   : "Vrednost Proxy" + file);
    // With no proxy in use, the login is not looked at, so a faulty ProxyPassword does not fail a
    // direct connection. Proxy=system does go on to the login below.
    if (!setting || setting->kind == platform::ProxyMode::Direct)
        return setting;
    setting->user = optionalText("ProxyUser");
    const QString scrambled = optionalText("ProxyPassword").trimmed();
    if (setting->user.isEmpty()) {
        // A password without a user could not be used for a login, so it is reported; a user
        // without a password is allowed and leaves the password empty.
        if (!scrambled.isEmpty())
            return platform::Status::error("ProxyPassword" + file + " je podan brez ProxyUser.");
        return setting;
    }
    if (scrambled.isEmpty())
        return setting;
    const platform::Result<ScrambleKey> key = scrambleKey();
    if (!key)
        return key.status();
    // An odd digit, a character that is no digit or a wrong key give no password; a proxy
    // would take none of them, and the clerk would read only that the login was refused.
    bool hex = scrambled.size() % 2 == 0;
    for (const QChar ch : scrambled)
        hex = hex && (ch.isDigit() || QStringLiteral("abcdefABCDEF").contains(ch));
    // Wrong digits give an empty password on purpose, so that the one test below covers bad
    // format, failed unscrambling and a NUL character with the same message.
    setting->password = hex ? unscrambleText(scrambled, *key) : QString();
    if (setting->password.isEmpty() || setting->password.contains(QChar(0)))
        return platform::Status::error(
            "Gesla za posredniški strežnik ni mogoče dešifrirati (ProxyPassword, ScrambleSeed, "
            "ScrambleMultiplier in ScrambleAddend" +
            file + ").");
    return setting;
}

QString InstallSettings::makerName() const
{
    return optionalText("MakerName");
}
QString InstallSettings::makerWebsite() const
{
    return optionalText("MakerWebsite");
}
QString InstallSettings::makerEmail() const
{
    return optionalText("MakerEmail");
}

} // namespace tovo
