#pragma once
// The download of the accounts (Accounts.h) from the maker's web service and how their
// unscrambled texts are read.

#include "platform/Status.h"
#include "tovo/core/AccountText.h"
#include "tovo/core/Accounts.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/delivery/DeliveryOptions.h"
#include "tovo/net/NetTypes.h"
#include "tovo/net/Retry.h"

#include <QString>

#include <optional>

namespace tovo {

class InstallSettings;

// Fills `account` from an unscrambled FTP account text: server;user;password;port;root.
void setFtpAccount(FtpAccount& account, const QString& plain);

// Fills `account` from an unscrambled SMTP account text whose fields are separated by U+0001:
// server, user, password, port, encryption mode, TLS version. The last two must be decimal
// integers; the first that is not gives the conversion error, after the fields before it
// have been set.
platform::Status setSmtpAccount(SmtpAccount& account, const QString& plain);

// Downloads and unpacks the account files of the maker's web service.
class AccountService
{
public:
    // `options` gives the limits of one account request and the retries of one download:
    // each try asks both addresses, and a new try comes only when neither answered for a
    // fault that may pass; it must outlive the service. `pump` lets the window process its
    // events while a request waits, `announce` tells of a wait before a new try (either may
    // be empty).
    AccountService(const InstallSettings& install, const DeliveryOptions& options,
                   EventPump pump = {}, RetryAnnounce announce = {});

    // The account file `fileName` (lower-cased) from the primary URL, or from the fallback
    // URL when the primary request fails (no connection, TLS failure, an error status, a
    // reply too large to be an account file). A redirection is not followed: it counts as
    // an answer with an empty body. The body is read in the installation's 8-bit code page.
    // Empty text when both fail or the fallback is not configured. A failed Result only for
    // an installation fault (no AccountUrl, an unreadable CaBundle), never for the network.
    platform::Result<QString> downloadAccountText(const QString& fileName);

    // Fills the FTP account from "qvt.ftp". Its server is emptied first, so a failed
    // download leaves an account without a server, which means no upload.
    platform::Status fetchFtpAccount(FtpAccount& account);

    // Fills the SMTP account from the installation's SmtpAccountFile. A failed download
    // leaves the account as it was; a malformed encryption mode or TLS version is the
    // conversion error of setSmtpAccount.
    platform::Status fetchSmtpAccount(SmtpAccount& account);
    // The same from the account file `fileName` the installation names for another use.
    platform::Status fetchSmtpAccount(SmtpAccount& account, const QString& fileName);

    // After a download: the tries made, and whether every one met a fault that may pass.
    int tries() const { return m_tries; }
    bool retriesUsedUp() const { return m_retriesUsedUp; }

    // After a download: whether any account address gave an HTTP reply. False when neither
    // could be reached (no connection, no name, a time-out, TLS) or a reply was cut short by
    // a fault that may pass (one that drips until the limit), which is the office's line or
    // its security software rather than the service's settings.
    bool answered() const { return m_answered; }

    // After a download that got no account: how its last request failed (ok() when an
    // address answered without one).
    const NetError& lastFailure() const { return m_lastFailure; }

private:
    // The unscrambled account text; nothing when nothing was downloaded.
    platform::Result<std::optional<QString>> unscrambled(const QString& fileName);

    const InstallSettings& m_install;
    const DeliveryOptions& m_options;
    EventPump m_pump;
    RetryAnnounce m_announce;
    bool m_answered = false;
    NetError m_lastFailure;
    int m_tries = 0;
    bool m_retriesUsedUp = false;
};

} // namespace tovo
