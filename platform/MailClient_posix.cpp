#include "platform/MailClient.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// xdg-email's own way with its arguments has pitfalls for some texts:
// - any argument that is exactly "--help", "--manual" or "--version", wherever it stands,
//   makes it print that text and end with 0, as if the mail were sent;
// - it passes every text through the shell's echo, which turns backslash sequences into
//   control characters ("C:\new" loses its "\n") and swallows a text of just "-n";
// - an address that starts with "-" is taken for an option, one without "@" is refused,
//   and one that starts with "mailto:" is used as a URI without being encoded.
// Messages with such texts get their mailto URI built here instead, which xdg-email hands
// on untouched.
bool safeText(const std::string& text)
{
    return text.find('\\') == std::string::npos && text != "-n" && text != "--help" &&
           text != "--manual" && text != "--version";
}

bool safeAsPlainRecipient(const std::string& address)
{
    return safeText(address) && address.find('@') != std::string::npos && address.front() != '-' &&
           address.rfind("mailto:", 0) != 0;
}

// xdg-email normalises an attachment path with readlink, which would take a leading "-"
// as one of its options.
std::string attachmentArgument(const std::string& path)
{
    if (!path.empty() && path.front() == '-') {
        return "./" + path;
    }
    return path;
}

bool plainFormUsable(const MailMessage& message)
{
    if (!message.recipient.empty() && !safeAsPlainRecipient(message.recipient)) {
        return false;
    }
    if (!safeText(message.subject) || !safeText(message.text)) {
        return false;
    }
    for (const MailAttachment& attachment : message.attachments) {
        if (!safeText(attachmentArgument(attachment.path))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> xdgEmailArguments(const MailMessage& message)
{
    // xdg-email refuses an empty subject or body, so an empty one is simply left out.
    std::vector<std::string> args{"xdg-email", "--utf8"};
    if (!message.subject.empty()) {
        args.insert(args.end(), {"--subject", message.subject});
    }
    if (!message.text.empty()) {
        args.insert(args.end(), {"--body", message.text});
    }
    for (const MailAttachment& attachment : message.attachments) {
        args.insert(args.end(), {"--attach", attachmentArgument(attachment.path)});
    }
    if (!message.recipient.empty()) {
        args.push_back(message.recipient);
    }
    return args;
}

// Percent-encoding as xdg-email does it: letters, digits and "@.-/" stay, every other byte
// is encoded, and a line feed becomes a CR LF pair.
std::string uriEncoded(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (std::isalnum(byte) && byte < 0x80) {
            out.push_back(ch);
        } else if (ch == '@' || ch == '.' || ch == '-' || ch == '/') {
            out.push_back(ch);
        } else if (ch == '\n') {
            out += "%0D%0A";
        } else {
            out += {'%', hex[byte >> 4], hex[byte & 0xF]};
        }
    }
    return out;
}

// xdg-email's exit code for a missing attachment.
constexpr int kFileMissing = 2;

// The mailto URI of the whole message; nothing when an attachment is not a readable file.
std::optional<std::string> mailtoUri(const MailMessage& message)
{
    std::string query;
    const auto add = [&query](const char* key, const std::string& value) {
        query += (query.empty() ? "?" : "&") + std::string(key) + "=" + uriEncoded(value);
    };
    if (!message.subject.empty()) {
        add("subject", message.subject);
    }
    if (!message.text.empty()) {
        add("body", message.text);
    }
    for (const MailAttachment& attachment : message.attachments) {
        char* resolved = realpath(attachment.path.c_str(), nullptr);
        struct stat info
        {
        };
        const bool usable = resolved != nullptr && stat(resolved, &info) == 0 &&
                            S_ISREG(info.st_mode) && access(resolved, R_OK) == 0;
        if (usable) {
            add("attach", resolved);
        }
        std::free(resolved);
        if (!usable) {
            return std::nullopt;
        }
    }
    return "mailto:" + uriEncoded(message.recipient) + query;
}

// Runs the program found on PATH with an argument vector (no shell) and waits for it.
// Its exit code; -1 when it could not be started; 128 + the signal when one ended it.
int runAndWait(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace

int sendViaMailClient(const MailMessage& message, NativeWindow /*parent*/)
{
    if (plainFormUsable(message)) {
        return runAndWait(xdgEmailArguments(message));
    }
    const std::optional<std::string> uri = mailtoUri(message);
    if (!uri) {
        return kFileMissing;
    }
    return runAndWait({"xdg-email", *uri});
}

} // namespace platform
