#pragma once
// Hand-over of one message to the workstation's mail client, which shows it in its own
// send dialog for the user to check and send. Windows: Simple MAPI ("MAPI32.DLL",
// MAPISendMail). Elsewhere: xdg-email, which opens the user's mail client.

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MailAttachment
{
    std::string path;                       // UTF-8, passed on exactly as given
    std::optional<std::string> displayName; // none: the client takes the name from the path
};

struct MailMessage
{
    std::string subject;   // UTF-8; empty: no subject
    std::string text;      // UTF-8; empty: no message text
    std::string recipient; // one address; empty: no recipient
    std::vector<MailAttachment> attachments;
};

// The parent window of the client's dialogs as the platform's native handle (an HWND on
// Windows); null for none.
using NativeWindow = void*;

// 0 when the client took the message; otherwise not sent:
// - Windows: -1 when MAPI32.DLL cannot be loaded, 1 when it has no MAPISendMail,
//   else MAPISendMail's result (1 also when the user cancels the dialog).
// - Elsewhere: xdg-email's exit code (2 for a missing attachment, 3 when no mail
//   client is set up, 4 when the client failed), -1 when it cannot be started.
// Blocks until the client has returned. The texts go to the client as they are: nothing
// in them is interpreted by a shell.
int sendViaMailClient(const MailMessage& message, NativeWindow parent);

} // namespace platform
