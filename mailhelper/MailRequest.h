#pragma once
// The mail request file that the transfer program writes for VrnMail: an INI file with one
// section "setup", read as the Windows profile functions read it (names without regard to
// case, values cut at 2047 characters).

#include <QString>
#include <QStringList>

namespace vrnmail {

struct MailRequest
{
    QString recipient;       // "prejemnik"
    QString subject;         // "predmet"
    QString text;            // "Sporocilo", already decoded
    int attachmentCount = 0; // "steviloprilog"; missing or malformed: 0
    QStringList attachments; // "priloga1" ... up to the count; a missing key gives ""
};

MailRequest readMailRequest(const QString& path);

// Takes the 8-bit and OEM code pages from the installation settings beside the program
// (install.ini, section Install, AnsiCodePage and OemCodePage), the ones the transfer
// program writes the request in. A missing file, key or unknown code page keeps the
// defaults (1250 and 852).
void useInstallationCodePages(const QString& installIniPath);

} // namespace vrnmail
