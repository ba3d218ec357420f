#include "tovo/core/InstallSettings.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const tovo::ScrambleKey kKey{0x5A3C, 0x6F2D, 0x1B47};

class InstallSettingsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QByteArray& content)
    {
        const QString path = dir.filePath("install.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // A complete file whose archive password is `password` (UTF-8), scrambled.
    QByteArray complete(const QString& password)
    {
        return "[Install]\r\n"
               "AccountUrl=https://a.example.invalid/prenos/\r\n"
               "AccountFallbackUrl=https://b.example.invalid/ftp/\r\n"
               "SmtpAccountFile=smtp.txt\r\n"
               "SenderAddress=posta@example.invalid\r\n"
               "UpdateInfoUrl=https://u.example.invalid/tovo.inf\r\n"
               "UpdatePublicKey=update.pem\r\n"
               "ScrambleSeed=0x5A3C\r\n"
               "ScrambleMultiplier=28461\r\n"
               "scrambleaddend = 0x1b47\r\n"
               "ArchivePassword=" +
               tovo::scrambleBytes(password.toUtf8(), kKey).toLatin1() + "\r\n";
    }

    QTemporaryDir dir;
};

TEST_F(InstallSettingsTest, ReadsEveryKeyOfACompleteFile)
{
    // 14 characters, 17 bytes in UTF-8 as the enciphered form requires.
    const QString password = QString::fromUtf8("Geslo-čŠž-2024");
    const auto s = tovo::InstallSettings::load(write(complete(password)));
    ASSERT_TRUE(s.fileFound());
    EXPECT_EQ(*s.accountUrl(), "https://a.example.invalid/prenos/");
    EXPECT_EQ(*s.accountFallbackUrl(), "https://b.example.invalid/ftp/");
    EXPECT_EQ(*s.smtpAccountFile(), "smtp.txt");
    EXPECT_EQ(*s.senderAddress(), "posta@example.invalid");
    EXPECT_EQ(*s.updateInfoUrl(), "https://u.example.invalid/tovo.inf");
    EXPECT_EQ(*s.updatePublicKey(), "update.pem");
    const auto key = s.scrambleKey();
    ASSERT_TRUE(key.ok()) << key.status().message();
    EXPECT_EQ(key->seed, kKey.seed);
    EXPECT_EQ(key->multiplier, kKey.multiplier);
    EXPECT_EQ(key->addend, kKey.addend);
    EXPECT_EQ(*s.ansiCodePage(), 1250);
    EXPECT_EQ(*s.oemCodePage(), 852);
    EXPECT_TRUE(s.caBundle().isEmpty());

    ASSERT_TRUE(platform::CodePage::setSystemCodePages(1250, 852).ok());
    const auto archivePassword = s.archivePassword();
    ASSERT_TRUE(archivePassword.ok()) << archivePassword.status().message();
    const std::string expected = platform::CodePage::get(1250).fromUtf8(password.toStdString());
    EXPECT_EQ(archivePassword->toStdString(), expected);
    EXPECT_EQ(archivePassword->size(), 14); // one byte per character in the 8-bit code page
}

TEST_F(InstallSettingsTest, MissingFileIsReportedWhenAValueIsNeeded)
{
    const QString path = dir.filePath("nowhere/install.ini");
    const auto s = tovo::InstallSettings::load(path);
    EXPECT_FALSE(s.fileFound());
    const std::pair<platform::Status, const char*> failures[] = {
        {s.accountUrl().status(), "AccountUrl"},
        {s.scrambleKey().status(), "ScrambleSeed"},
        {s.archivePassword().status(), "ArchivePassword"},
        {s.senderAddress().status(), "SenderAddress"}};
    for (const auto& [status, key] : failures) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.message(), "Datoteka z nastavitvami namestitve " + path.toStdString() +
                                        " ne obstaja; v razdelku [Install] mora podati " + key +
                                        ".");
    }
    // The code pages have their defaults even without the file.
    EXPECT_EQ(*s.ansiCodePage(), 1250);
    EXPECT_EQ(*s.oemCodePage(), 852);
}

struct BadValueCase
{
    const char* name;
    const char* key;     // the key whose line is replaced
    const char* value;   // its new value; nullptr: the key is left out
    const char* failing; // "key", "password", "ansi", "url", "fallback"
    const char* mention; // the message names this
    const char* secret;  // the message never holds this
};

class BadValues : public InstallSettingsTest, public testing::WithParamInterface<BadValueCase>
{
};

TEST_P(BadValues, FailClearlyWithoutShowingTheValue)
{
    const BadValueCase& c = GetParam();
    QList<QByteArray> lines = complete("Geslo-2024-abcdef").split('\n');
    const QByteArray key = QByteArray(c.key).toLower();
    lines.removeIf(
        [&](const QByteArray& l) { return l.left(l.indexOf('=')).trimmed().toLower() == key; });
    QByteArray content = lines.join('\n');
    if (c.value)
        content += QByteArray(c.key) + "=" + c.value + "\r\n";
    const auto s = tovo::InstallSettings::load(write(content));
    const std::string failing = c.failing;
    platform::Status status;
    if (failing == "key")
        status = s.scrambleKey().status();
    else if (failing == "password")
        status = s.archivePassword().status();
    else if (failing == "ansi")
        status = s.ansiCodePage().status();
    else if (failing == "fallback")
        status = s.accountFallbackUrl().status();
    else
        status = s.accountUrl().status();
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.mention), std::string::npos) << status.message();
    if (*c.secret) {
        EXPECT_EQ(status.message().find(c.secret), std::string::npos) << status.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadValues,
    testing::Values(
        BadValueCase{"SeedTooLarge", "ScrambleSeed", "65536", "key", "ScrambleSeed", "65536"},
        BadValueCase{"SeedNotANumber", "ScrambleSeed", "0x12G4", "key", "ScrambleSeed", "12G4"},
        BadValueCase{"HexWithoutPrefix", "ScrambleAddend", "x1F", "key", "ScrambleAddend", "x1F"},
        BadValueCase{"NegativeMultiplier", "ScrambleMultiplier", "-7", "key", "ScrambleMultiplier",
                     "-7"},
        BadValueCase{"EmptyMultiplier", "ScrambleMultiplier", "", "key", "ScrambleMultiplier", ""},
        BadValueCase{"MissingAddend", "ScrambleAddend", nullptr, "key", "ScrambleAddend", ""},
        BadValueCase{"PasswordTooShort", "ArchivePassword", "0A1B2C", "password", "ArchivePassword",
                     "0A1B2C"},
        BadValueCase{"PasswordNotHex", "ArchivePassword", "ZZ1B2C3D4E5F60718293A4B5C6D7E8F901",
                     "password", "ArchivePassword", "ZZ1B2C"},
        BadValueCase{"MissingPassword", "ArchivePassword", nullptr, "password", "ArchivePassword",
                     ""},
        BadValueCase{"AnsiCodePageNotANumber", "AnsiCodePage", "cp1250", "ansi", "AnsiCodePage",
                     ""},
        BadValueCase{"MissingUrl", "AccountUrl", nullptr, "url", "AccountUrl", ""},
        BadValueCase{"PlainUrl", "AccountUrl", "http://a.example.invalid/prenos/", "url",
                     "AccountUrl", ""},
        BadValueCase{"PlainFallbackUrl", "AccountFallbackUrl", "HTTP://b.example.invalid/ftp/",
                     "fallback", "AccountFallbackUrl", ""}),
    [](const testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.name); });

struct PasswordCase
{
    const char* name;
    QByteArray plain;    // bytes that the enciphered password unscrambles to
    const char* failure; // the message up to the keys it names
};

class UnusablePasswords : public InstallSettingsTest,
                          public testing::WithParamInterface<PasswordCase>
{
};

TEST_P(UnusablePasswords, AreRefusedRatherThanUsed)
{
    ASSERT_TRUE(platform::CodePage::setSystemCodePages(1250, 852).ok());
    QByteArray content = complete("placeholder-17chr");
    const qsizetype at = content.indexOf("ArchivePassword=");
    content = content.left(at) +
              "ArchivePassword=" + tovo::scrambleBytes(GetParam().plain, kKey).toLatin1() + "\r\n";
    const QString path = write(content);
    const auto s = tovo::InstallSettings::load(path);
    ASSERT_TRUE(s.encipheredArchivePassword().ok());
    const auto password = s.archivePassword();
    ASSERT_FALSE(password.ok());
    EXPECT_EQ(password.status().message(),
              GetParam().failure +
                  std::string(" (ArchivePassword, ScrambleSeed, ScrambleMultiplier in "
                              "ScrambleAddend v [Install] datoteke ") +
                  path.toStdString() + ").");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusablePasswords,
    testing::Values(PasswordCase{"NotUtf8", QByteArray("geslo\xff\xfe-2024-abcd"),
                                 "Gesla za arhiv ni mogoče dešifrirati"},
                    PasswordCase{"HoldsNul", QByteArray("geslo\0-2024-abcde", 17),
                                 "Gesla za arhiv ni mogoče dešifrirati"},
                    PasswordCase{"OutsideCodePage1250", QByteArray("日本語-geslo-a"),
                                 "Geslo za arhiv ima znake, ki jih kodna stran 1250 ne pozna"}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST_F(InstallSettingsTest, CodePagesAndCaBundleFromTheFile)
{
    const auto s = tovo::InstallSettings::load(
        write("[Install]\r\nAnsiCodePage=0x4E4\r\nOemCodePage=437\r\nCaBundle=/etc/ca.pem\r\n"));
    EXPECT_EQ(*s.ansiCodePage(), 1252);
    EXPECT_EQ(*s.oemCodePage(), 437);
    EXPECT_EQ(s.caBundle(), "/etc/ca.pem");
    // A relative bundle lies beside install.ini, wherever the program was started from.
    const QString relative = write("[Install]\r\nCaBundle=certs/ca.pem\r\n");
    EXPECT_EQ(tovo::InstallSettings::load(relative).caBundle(),
              QFileInfo(relative).absolutePath() + "/certs/ca.pem");
}

TEST_F(InstallSettingsTest, ArchiveEncryptionChoices)
{
    const struct
    {
        const char* value;
        std::optional<tovo::ArchiveCipher> cipher;
    } cases[] = {{nullptr, tovo::ArchiveCipher::Traditional},
                 {"", tovo::ArchiveCipher::Traditional},
                 {" Traditional ", tovo::ArchiveCipher::Traditional},
                 {"aes256", tovo::ArchiveCipher::Aes256},
                 {"AES256", tovo::ArchiveCipher::Aes256},
                 {"aes", std::nullopt},
                 {"AES-256", std::nullopt},
                 {"zipcrypto", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        std::map<std::string, std::string> values;
        if (c.value)
            values["ArchiveEncryption"] = c.value;
        const auto cipher = tovo::InstallSettings::fromValues(values).archiveEncryption();
        ASSERT_EQ(cipher.ok(), c.cipher.has_value());
        if (cipher.ok()) {
            EXPECT_EQ(*cipher, *c.cipher);
        } else {
            // The value is no secret: the maker must see which one was wrong.
            EXPECT_EQ(cipher.status().message(),
                      std::string("Vrednost ArchiveEncryption=") + c.value +
                          " v [Install] datoteke install.ini ni traditional ali aes256.");
        }
    }
    EXPECT_EQ(tovo::archiveCipherWord(tovo::ArchiveCipher::Traditional), "traditional");
    EXPECT_EQ(tovo::archiveCipherWord(tovo::ArchiveCipher::Aes256), "aes256");
}

TEST_F(InstallSettingsTest, ProtocolAndSftpHostKeys)
{
    const QString ed25519 =
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
    const QString ecdsa = "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTY=";
    const struct
    {
        const char* protocol;
        QString keys;
        std::optional<tovo::UploadProtocol> upload; // nothing: Protocol refused
        std::optional<QStringList> accepted;        // nothing: SftpHostKey refused
    } cases[] = {
        {nullptr, {}, tovo::UploadProtocol::Ftp, QStringList{}},
        {"FTP", {}, tovo::UploadProtocol::Ftp, QStringList{}},
        {"ftps", {}, std::nullopt, QStringList{}},
        // No key learnt on first use: SFTP without a key is refused.
        {" Sftp ", {}, tovo::UploadProtocol::Sftp, std::nullopt},
        {"sftp", "[sftp.servis.si]:2222 " + ed25519 + " ;  " + ecdsa, tovo::UploadProtocol::Sftp,
         QStringList{ed25519, ecdsa}},
        {"sftp", "ssh-ed25519", tovo::UploadProtocol::Sftp, std::nullopt},
        {"sftp", "ssh-ed25519 ne*base64", tovo::UploadProtocol::Sftp, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.protocol ? c.protocol : "absent") + " " + c.keys.toStdString());
        std::map<std::string, std::string> values;
        if (c.protocol)
            values["Protocol"] = c.protocol;
        if (!c.keys.isEmpty())
            values["SftpHostKey"] = c.keys.toStdString();
        const auto settings = tovo::InstallSettings::fromValues(values);
        const auto upload = settings.protocol();
        ASSERT_EQ(upload.ok(), c.upload.has_value());
        if (upload.ok())
            EXPECT_EQ(*upload, *c.upload);
        else
            EXPECT_EQ(upload.status().message(), std::string("Vrednost Protocol=") + c.protocol +
                                                     " v [Install] datoteke install.ini ni ftp "
                                                     "ali sftp.");
        const auto keys = settings.sftpHostKeys();
        ASSERT_EQ(keys.ok(), c.accepted.has_value()) << keys.status().message();
        if (keys.ok())
            EXPECT_EQ(*keys, *c.accepted);
        else
            EXPECT_NE(keys.status().message().find("SftpHostKey"), std::string::npos);
    }
}

TEST_F(InstallSettingsTest, FtpTlsModes)
{
    const struct
    {
        const char* value;
        std::optional<tovo::FtpTlsMode> mode;
    } cases[] = {{nullptr, tovo::FtpTlsMode::Try},         {"", tovo::FtpTlsMode::Try},
                 {"off", tovo::FtpTlsMode::Off},           {"TRY", tovo::FtpTlsMode::Try},
                 {" Require ", tovo::FtpTlsMode::Require}, {"yes", std::nullopt}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> values;
        if (c.value)
            values["FtpTls"] = c.value;
        const auto mode = tovo::InstallSettings::fromValues(values).ftpTls();
        EXPECT_EQ(mode.ok(), c.mode.has_value()) << (c.value ? c.value : "absent");
        if (mode.ok() && c.mode) {
            EXPECT_EQ(*mode, *c.mode) << (c.value ? c.value : "absent");
        }
        if (!mode.ok()) {
            EXPECT_NE(mode.status().message().find("FtpTls"), std::string::npos);
        }
    }
}

TEST_F(InstallSettingsTest, OverdueDays)
{
    const struct
    {
        const char* value;
        std::optional<int> days;
    } cases[] = {{nullptr, 0},
                 {"", 0},
                 {"7", 7},
                 {" 30 ", 30},
                 {"0", 0},
                 {"3650", 3650},
                 {"3651", std::nullopt},
                 {"-1", std::nullopt},
                 {"teden", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        std::map<std::string, std::string> values;
        if (c.value)
            values["OverdueDays"] = c.value;
        const auto days = tovo::InstallSettings::fromValues(values).overdueDays();
        ASSERT_EQ(days.ok(), c.days.has_value());
        if (days.ok()) {
            EXPECT_EQ(*days, *c.days);
        } else {
            EXPECT_NE(days.status().message().find("OverdueDays"), std::string::npos);
        }
    }
}

TEST_F(InstallSettingsTest, ReadOnceAtStart)
{
    const QString path = write(complete("Geslo-2024-abcdef"));
    const auto s = tovo::InstallSettings::load(path);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(*s.senderAddress(), "posta@example.invalid");
}

// The Proxy setting: none, empty, system or a proxy's address; anything else is refused
// with a message that names the key but never repeats the value.
TEST_F(InstallSettingsTest, ProxyValues)
{
    using Kind = platform::ProxyMode;
    const struct
    {
        const char* value; // nullptr: no Proxy key at all
        bool usable;
        Kind kind;
        const char* url;
    } cases[] = {
        {nullptr, true, Kind::Direct, ""},
        {"", true, Kind::Direct, ""},
        {"none", true, Kind::Direct, ""},
        {" NONE ", true, Kind::Direct, ""},
        {"system", true, Kind::System, ""},
        {"System", true, Kind::System, ""},
        {"http://proxy.pisarna.example:3128", true, Kind::Url, "http://proxy.pisarna.example:3128"},
        {"HTTP://Proxy.Pisarna.Example:3128/", true, Kind::Url,
         "http://proxy.pisarna.example:3128"},
        {"socks5h://127.0.0.1:1080", true, Kind::Url, "socks5h://127.0.0.1:1080"},
        {"socks5://[::1]:1080", true, Kind::Url, "socks5://[::1]:1080"},
        {"http://proxy.pisarna.example", false, Kind::Direct, ""}, // no port
        {"https://proxy.pisarna.example:443", false, Kind::Direct, ""},
        {"ftp://proxy.pisarna.example:21", false, Kind::Direct, ""},
        {"socks4://proxy.pisarna.example:1080", false, Kind::Direct, ""},
        {"proxy.pisarna.example:3128", false, Kind::Direct, ""},
        {"http://proxy.pisarna.example:3128/pot", false, Kind::Direct, ""},
        {"http://proxy.pisarna.example:99999", false, Kind::Direct, ""},
        {"http://uporabnik:Skrito-9@proxy.pisarna.example:3128", false, Kind::Direct, ""},
        {"sistem", false, Kind::Direct, ""},
        {"\x01garbage\x7f", false, Kind::Direct, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        std::map<std::string, std::string> values;
        if (c.value)
            values["Proxy"] = c.value;
        const auto proxy = tovo::InstallSettings::fromValues(values).proxy();
        ASSERT_EQ(proxy.ok(), c.usable) << (proxy.ok() ? "" : proxy.status().message());
        if (c.usable) {
            EXPECT_EQ(proxy->kind, c.kind);
            EXPECT_EQ(proxy->url, QString::fromUtf8(c.url));
            EXPECT_TRUE(proxy->user.isEmpty());
            continue;
        }
        const std::string message = proxy.status().message();
        EXPECT_NE(message.find("Proxy"), std::string::npos) << message;
        EXPECT_EQ(message.find("pisarna"), std::string::npos) << message;
        EXPECT_EQ(message.find("Skrito-9"), std::string::npos) << message;
        EXPECT_EQ(message.find("uporabnik"), std::string::npos) << message;
    }
}

// The proxy's login: ProxyUser in the clear, ProxyPassword scrambled with the installation's
// constants; --proxy takes Proxy's place and keeps the login of the file.
TEST_F(InstallSettingsTest, ProxyLoginAndTheCommandLinesProxy)
{
    const std::map<std::string, std::string> base{
        {"ScrambleSeed", "0x5A3C"},
        {"ScrambleMultiplier", "0x6F2D"},
        {"ScrambleAddend", "0x1B47"},
        {"Proxy", "http://127.0.0.1:3128"},
        {"ProxyUser", "pisarna"},
        {"ProxyPassword", tovo::scrambleBytes("Proxy-geslo-3", kKey).toStdString()}};
    auto s = tovo::InstallSettings::fromValues(base);
    auto proxy = s.proxy();
    ASSERT_TRUE(proxy.ok()) << proxy.status().message();
    EXPECT_EQ(proxy->user, "pisarna");
    EXPECT_EQ(proxy->password, "Proxy-geslo-3");

    s.overrideProxy("socks5h://127.0.0.1:1080");
    proxy = s.proxy();
    ASSERT_TRUE(proxy.ok()) << proxy.status().message();
    EXPECT_EQ(proxy->kind, platform::ProxyMode::Url);
    EXPECT_EQ(proxy->url, "socks5h://127.0.0.1:1080");
    EXPECT_EQ(proxy->password, "Proxy-geslo-3");
    s.overrideProxy("none");
    EXPECT_EQ(s.proxy()->kind, platform::ProxyMode::Direct);
    EXPECT_EQ(*s.overdueDays(), 0);
    s.overrideProxy("http://x:y@127.0.0.1:3128");
    ASSERT_FALSE(s.proxy().ok());
    EXPECT_NE(s.proxy().status().message().find("--proxy"), std::string::npos);

    const struct
    {
        const char* name;
        const char* key;
        std::string value;
    } broken[] = {
        {"not hexadecimal", "ProxyPassword", "Proxy-geslo-3"},
        {"an odd digit", "ProxyPassword", "ABC"},
        {"a password without a user", "ProxyUser", ""},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        auto values = base;
        values[b.key] = b.value;
        const auto refused = tovo::InstallSettings::fromValues(values).proxy();
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.status().message().find("ProxyPassword"), std::string::npos)
            << refused.status().message();
        EXPECT_EQ(refused.status().message().find("Proxy-geslo-3"), std::string::npos);
    }
}

TEST(InstallTemplate, HasEveryKeyWithPlaceholders)
{
    const auto s =
        tovo::InstallSettings::load(QString(TOVO_SOURCE_DIR) + "/tovo/install.ini.template");
    ASSERT_TRUE(s.fileFound());
    EXPECT_TRUE(s.accountUrl().ok());
    EXPECT_TRUE(s.accountFallbackUrl().ok());
    EXPECT_TRUE(s.smtpAccountFile().ok());
    EXPECT_TRUE(s.senderAddress().ok());
    EXPECT_TRUE(s.updateInfoUrl().ok());
    EXPECT_TRUE(s.updatePublicKey().ok());
    EXPECT_TRUE(s.scrambleKey().ok());
    EXPECT_TRUE(s.encipheredArchivePassword().ok());
    // The template keeps the archive off the wire in the clear, with the cipher every
    // service reads.
    EXPECT_EQ(*s.ftpTls(), tovo::FtpTlsMode::Require);
    EXPECT_EQ(*s.archiveEncryption(), tovo::ArchiveCipher::Traditional);
    EXPECT_EQ(s.proxy()->kind, platform::ProxyMode::Direct);
    EXPECT_TRUE(s.accountUrl()->contains(".invalid"));
    // The maker's texts are placeholders of the reserved domain, never a real name.
    for (const QString& maker : {s.makerName(), s.makerWebsite(), s.makerEmail()}) {
        EXPECT_TRUE(maker.contains("example.invalid")) << maker.toStdString();
    }
    // The placeholder password is no usable password.
    EXPECT_FALSE(s.archivePassword().ok());
}

} // namespace
