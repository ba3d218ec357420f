#pragma once
// The FTP and SMTP accounts through which a run delivers. They are never kept locally: each
// upload and each SMTP notification downloads its account, scrambled, from the maker's web
// service right before use. Nothing of an account is logged, shown, written to a file or put
// into an error text.

#include <QString>
#include <QtGlobal>

namespace tovo {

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

} // namespace tovo
