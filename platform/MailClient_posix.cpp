#include "platform/MailClient.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

namespace {

// xdg-email reads an argument that starts with "-" as an option, and one that starts
// with "mailto:" as a whole mailto URI whose parameters it does not encode; "--to" encodes
// the address whatever it holds.
bool safeAsPlainRecipient(const std::string& address)
{
    return address.find('@') != std::string::npos && address.front() != '-' &&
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
        if (safeAsPlainRecipient(message.recipient)) {
            args.push_back(message.recipient);
        } else {
            args.insert(args.end(), {"--to", message.recipient});
        }
    }
    return args;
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
    return runAndWait(xdgEmailArguments(message));
}

} // namespace platform
