#include "mailhelper/MailRequest.h"

#include "mailhelper/MailClientHandOver.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

#include <stdexcept>

namespace vrnmail {

namespace {

// A damaged count must not make the helper read and hand over millions of empty
// attachments; no mail client takes more than this many files with one message.
constexpr int kMaxAttachments = 1000;

} // namespace

MailRequest readMailRequest(const QString& path)
{
    // Read once for all its keys; a file too large for a request reads as an empty one.
    platform::Result<platform::IniValues> values = platform::IniFile(path.toStdString()).read();
    const platform::IniValues ini = values ? std::move(*values) : platform::IniValues();
    const auto read = [&ini](const std::string& key) {
        return QString::fromStdString(ini.readString("setup", key));
    };

    MailRequest request;
    request.recipient = read("prejemnik");
    request.subject = read("predmet");
    request.text = decodeLineBreaks(read("Sporocilo"));
    request.attachmentCount =
        platform::parseInteger(ini.readString("setup", "steviloprilog")).value_or(0);
    request.attachmentCount = qMin(request.attachmentCount, kMaxAttachments);
    for (int n = 1; n <= request.attachmentCount; ++n) {
        request.attachments.append(read("priloga" + std::to_string(n)));
    }
    return request;
}

void useInstallationCodePages(const QString& installIniPath)
{
    const platform::IniFile ini(installIniPath.toStdString());
    const int ansi =
        platform::parseInteger(ini.readString("Install", "AnsiCodePage")).value_or(1250);
    const int oem = platform::parseInteger(ini.readString("Install", "OemCodePage")).value_or(852);
    // An unknown code page leaves the defaults in force.
    (void)platform::CodePage::setSystemCodePages(ansi, oem);
}

} // namespace vrnmail
