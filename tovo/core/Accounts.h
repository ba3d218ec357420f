#pragma once
// The FTP and SMTP accounts through which a run delivers. They are never kept locally: each
// upload and each SMTP notification downloads its account, scrambled, from the maker's web
// service right before use. Nothing of an account is logged, shown, written to a file or put
// into an error text.

#include <QString>
#include <QtGlobal>

namespace tovo {

// The FTP account.
struct FtpAccount
{
    QString user;
    QString password;
    QString host;   // host name or address; empty means there is no account
    QString port;   // decimal digits as text (converted where it is used)
    QString folder; // folder under which the service folders lie; may be empty
};

// The SMTP account of the notification e-mail.
struct SmtpAccount
{
    QString user;
    QString password;
    QString host;
    QString port;
    qint32 encryption = 0; // 1 implicit TLS, 2 STARTTLS when offered, 3 STARTTLS required
    qint32 tlsVersion = 0; // the lowest TLS version the account asks for (1: 1.1, 2: 1.2)
};

// The two accounts of the process: they start empty and live as long as the program, so
// that an SMTP notification whose download fails can use the account of an earlier one.
struct DeliveryAccounts
{
    FtpAccount ftp;
    SmtpAccount smtp;
};

} // namespace tovo
