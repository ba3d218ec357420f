#pragma once
// The installation settings: values fixed for an installation by its maker, never edited
// by the operator. One INI file, install.ini beside the program, section [Install].
//
// The file is read once, at start. A missing file or key is not an error at that moment:
// only the call that needs the value fails, with a message that names the file and the
// key (never the value: the scramble constants and the archive password are secrets).
// Nothing is guessed; only the two code pages and the CA bundle have defaults.

#include "platform/Status.h"
#include "platform/TransferKinds.h"
#include "tovo/core/OfficeSettings.h"
#include "tovo/core/UnscrambleText.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

namespace tovo {

// The longest warning period a setting may give (OverdueDays here, OpozoriloDni in a data
// set's TOVO.INI): ten years.
inline constexpr int kMostOverdueDays = 3650;

// Transfer security of the FTP upload: plain FTP, explicit TLS when the server offers it, or
// no upload without TLS.
enum class FtpTlsMode
{
    Off,
    Try,
    Require
};

// How the archive reaches the service's server (Protocol): FTP (with FtpTls), or SFTP with
// the server's host key pinned by SftpHostKey.
enum class UploadProtocol
{
    Ftp,
    Sftp
};

// The cipher of the archive's entries (ArchiveEncryption): the traditional PKWARE cipher,
// which every reader opens but a known table breaks, or WinZip AES-256 (AE-2), which the
// service's reader must know.
enum class ArchiveCipher
{
    Traditional,
    Aes256
};

// "traditional" or "aes256": the setting's own words, also those of the history record.
QString archiveCipherWord(ArchiveCipher cipher);

// How the program's requests reach their servers (Proxy, ProxyUser, ProxyPassword).
struct ProxySetting
{
    // Proxy empty or none: Direct, the environment's proxies unused; Proxy=system: System;
    // Proxy=http://host:port, socks5h://host:port or socks5://host:port: Url.
    platform::ProxyMode kind = platform::ProxyMode::Direct;
    QString url;      // Url: scheme, host and port alone, the scheme in lower case
    QString user;     // ProxyUser; empty: no login
    QString password; // ProxyPassword unscrambled
};

// A value of the Proxy setting (or of --proxy) without its login: none, empty, system, or a
// proxy's address with scheme http, socks5h or socks5, a host and a port, and nothing else.
// A failed Result says, in Slovenian and naming `where` but never the value (which may hold
// a login), what the value may be.
platform::Result<ProxySetting> parseProxyValue(const QString& value, const std::string& where);

class InstallSettings
{
public:
    // Reads `path` now. A missing or unreadable file gives settings in which every value
    // without a default fails when asked for, naming the missing file.
    static InstallSettings load(const QString& path);

    // install.ini in the program's folder.
    static QString defaultPath();

    // load(path) with this computer's office settings over it (OfficeSettings::machine()).
    static InstallSettings loadForComputer(const QString& path);

    // Puts the office's settings over install.ini's: each office key that a stronger place
    // gives takes the place of install.ini's value (VERANT stays apart: officeVerant()).
    void overlayOffice(const OfficeSettings& office);
    const OfficeSettings& office() const { return m_office; }
    // Where the office key `key` comes from: its source and the file or registry key; none
    // when no place gives it a value.
    std::optional<OfficeSettings::Choice> officeOrigin(const QString& key) const;
    // VERANT of the office's places, for a computer whose environment has none; empty when
    // none gives it.
    QString officeVerant() const;

    // UpdateOffer: 0 turns the window's offer of a newer version off (also `tovo --update`
    // finds none); absent, empty or any other value leaves it on.
    bool updateOffered() const;

    const QString& path() const { return m_path; }
    bool fileFound() const { return m_fileFound; }

    // Primary account-data URL, up to and including "/prenos/"; an https address only (an
    // http one fails, naming the key).
    platform::Result<QString> accountUrl() const;
    // Fallback account-data URL, up to and including "/ftp/"; empty when the installation
    // has none; an https address only, as the primary.
    platform::Result<QString> accountFallbackUrl() const;
    platform::Result<QString> smtpAccountFile() const;
    platform::Result<QString> senderAddress() const;
    platform::Result<QString> updateInfoUrl() const;
    platform::Result<QString> updatePublicKey() const;

    // ScrambleSeed, ScrambleMultiplier, ScrambleAddend: each decimal or 0x-hex, 0..65535.
    platform::Result<ScrambleKey> scrambleKey() const;

    // ArchivePassword: the enciphered archive password, exactly 34 hexadecimal digits.
    platform::Result<QString> encipheredArchivePassword() const;

    // The archive password: the enciphered one unscrambled with the scramble key and
    // converted to the 8-bit code page (CodePage::ansi()). Fails when a value is missing,
    // when it does not unscramble to well-formed text, when it is empty, or when the code
    // page cannot hold every character (a '?' in its place would lock the archive with a
    // password nobody knows).
    platform::Result<QByteArray> archivePassword() const;

    // AnsiCodePage (default 1250) and OemCodePage (default 852); a value that is present
    // but not a number fails.
    platform::Result<int> ansiCodePage() const;
    platform::Result<int> oemCodePage() const;

    // CaBundle: optional PEM file of extra trusted CAs, a relative path taken from the
    // folder of install.ini; empty when not set.
    QString caBundle() const;

    // FtpTls: off, try or require (either case); absent or empty means try.
    platform::Result<FtpTlsMode> ftpTls() const;

    // Protocol: ftp or sftp (either case); absent or empty means ftp. Any other value fails,
    // naming the key and the value.
    platform::Result<UploadProtocol> protocol() const;

    // SftpHostKey: the SFTP server's accepted host keys, known_hosts lines ("ssh-ed25519
    // AAAA...", a leading host pattern allowed and ignored) separated by ';'. Empty when not
    // set; a line that is not a key type and a key fails, naming the key, and so does no key
    // with Protocol=sftp.
    platform::Result<QStringList> sftpHostKeys() const;

    // ArchiveEncryption: traditional or aes256 (either case); absent or empty means
    // traditional. Any other value fails, naming the key and the value (no secret).
    platform::Result<ArchiveCipher> archiveEncryption() const;

    // Proxy with ProxyUser and ProxyPassword (scrambled as ArchivePassword is, with the
    // scramble constants): how every request reaches its server. Proxy absent or empty is
    // none. A value given by overrideProxy() takes the place of Proxy.
    platform::Result<ProxySetting> proxy() const;
    // Proxy for this run only (--proxy); the login still comes from the file.
    void overrideProxy(const QString& value) { m_proxyOverride = value; }

    // OverdueDays: the installation's default for a data set whose TOVO.INI has no
    // OpozoriloDni: warn when no archive has arrived for this many days. Absent or empty is 0,
    // the warning off; a value that is no number from 0 to kMostOverdueDays fails.
    platform::Result<int> overdueDays() const;

    // HealthCheckUrl: the address of a health-check service that `tovo --run` tells of its
    // start, delivery and failure; empty when not set. Only an https:// address: any other
    // fails, naming the key (never the value).
    platform::Result<QString> healthCheckUrl() const;

    // FailureMailTo: the office's own addresses (separated by commas) that are told by e-mail
    // of a failed unattended run; empty when not set (no such e-mail).
    QString failureMailTo() const;
    // FailureSmtpAccountFile: the SMTP account file on the account service for that e-mail;
    // SmtpAccountFile (the notification's account) when not set.
    platform::Result<QString> failureSmtpAccountFile() const;

    // MakerName, MakerWebsite, MakerEmail: the credit line of the main window and the
    // addresses behind its two links; empty when not set.
    QString makerName() const;
    QString makerWebsite() const;
    QString makerEmail() const;

    // Settings from values (key -> value, keys as in the file); for tests and tools.
    static InstallSettings fromValues(const std::map<std::string, std::string>& values,
                                      const QString& path = QStringLiteral("install.ini"));

private:
    platform::Result<QString> text(const char* key) const;
    platform::Result<QString> httpsUrl(const char* key) const;
    QString optionalText(const char* key) const;
    platform::Result<int> number(const char* key, int min, int max) const;
    platform::Result<int> codePage(const char* key, int def) const;
    // The office place that gave the key ("office.ini /etc/tovo/office.ini"); none when the
    // value is install.ini's.
    std::optional<std::string> officePlace(const char* key) const;

    QString m_path;
    bool m_fileFound = false;
    std::map<std::string, std::string> m_values; // keys upper-cased
    std::optional<QString> m_proxyOverride;
    OfficeSettings m_office;
    std::map<std::string, OfficeSettings::Choice> m_officeOrigins; // keys upper-cased
};

} // namespace tovo
