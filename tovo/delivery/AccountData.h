#pragma once
// The FTP and SMTP accounts through which a run delivers. They are never kept locally: each
// upload and each SMTP notification downloads its account, scrambled, from the maker's web
// service right before use. Nothing of an account is logged, shown, written to a file or put
// into an error text.

#include "platform/Status.h"
#include "tovo/net/CurlTransfer.h"
#include "tovo/core/UnscrambleText.h"

#include <QString>

#include <functional>
#include <optional>

namespace tovo {

class InstallSettings;

// The FTP account.
struct TFTPdata
{
    QString prijava;  // user name
    QString geslo;    // password
    QString streznik; // host name or address; empty means there is no account
    QString vrata;    // port, decimal digits as text (converted where it is used)
    QString root;     // folder under which the service folders lie; may be empty
};

// The SMTP account of the notification e-mail.
struct TSMTPdata
{
    QString prijava;
    QString geslo;
    QString streznik;
    QString vrata;
    qint32 sifriranje = 0; // 1 implicit TLS, 2 STARTTLS when offered, 3 STARTTLS required
    qint32 ssl = 0;        // the lowest TLS version the account asks for (1: 1.1, 2: 1.2)
};

// The two accounts of the process: they start empty and live as long as the program, so
// that an SMTP notification whose download fails can use the account of an earlier one.
struct DeliveryAccounts
{
    TFTPdata ftp;
    TSMTPdata smtp;
};

// Field `position` (from 1) of a text whose fields end at every `separator`; empty when the
// text has fewer fields. Two separators in a row give an empty field.
QString accountField(const QString& text, QChar separator, int position);

// A decimal integer as the account texts write it (blanks around it and a sign allowed).
// A failed Status names `what` and never the value, which belongs to the account.
platform::Result<qint32> accountInteger(const QString& text, const QString& what);

// Fills `account` from an unscrambled FTP account text: server;user;password;port;root.
void setFtpAccount(TFTPdata& account, const QString& plain);

// Fills `account` from an unscrambled SMTP account text whose fields are separated by U+0001:
// server, user, password, port, encryption mode, TLS version. The last two must be decimal
// integers; the first that is not gives the conversion error, after the fields before it
// have been set.
platform::Status setSmtpAccount(TSMTPdata& account, const QString& plain);

// Downloads and unpacks the account files of the maker's web service.
class AccountService
{
public:
    // `pump` lets the window process its events while a request waits (may be empty).
    AccountService(const InstallSettings& install, std::function<void()> pump = {});

    // The account file `fileName` (lower-cased) from the primary URL, or from the fallback
    // URL when the primary request fails (no connection, TLS failure, an error status, a
    // reply too large to be an account file). A redirection is not followed: it counts as
    // an answer with an empty body. The body is read in the installation's 8-bit code page.
    // Empty text when both fail or the fallback is not configured. A failed Result only for
    // an installation fault (no AccountUrl, an unreadable CaBundle), never for the network.
    platform::Result<QString> DownloadAccountText(const QString& fileName);

    // Fills the FTP account from "qvt.ftp". Its server is emptied first, so a failed
    // download leaves an account without a server, which means no upload.
    platform::Status FetchFtpAccount(TFTPdata& account);

    // Fills the SMTP account from the installation's SmtpAccountFile. A failed download
    // leaves the account as it was; a malformed encryption mode or TLS version is the
    // conversion error of setSmtpAccount.
    platform::Status FetchSmtpAccount(TSMTPdata& account);

    // Limits of one account request (overridable for tests of silent servers).
    NetworkLimits limits;

private:
    // The unscrambled account text; nothing when nothing was downloaded.
    platform::Result<std::optional<QString>> unscrambled(const QString& fileName);

    const InstallSettings& m_install;
    std::function<void()> m_pump;
};

} // namespace tovo
