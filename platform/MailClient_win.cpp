#include "platform/CodePage.h"
#include "platform/MailClient.h"

#include <windows.h>

#include <list>

namespace platform {

namespace {

// The published Simple MAPI structures and entry point, as the interface defines them.
struct MapiRecipDesc
{
    ULONG ulReserved;
    ULONG ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};

struct MapiFileDesc
{
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};

struct MapiMessage
{
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    ULONG flFlags;
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
};

using MapiSendMailFunction = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam,
                                            MapiMessage* message, ULONG flags, ULONG reserved);

constexpr ULONG kMapiTo = 1;
constexpr ULONG kMapiLogonUi = 0x1;
constexpr ULONG kMapiDialog = 0x8;
constexpr ULONG kNoPosition = 0xFFFFFFFF;

// Keeps every 8-bit text that the message points to alive until MAPISendMail has
// returned; a list, so that adding a text never moves the ones handed out before.
class AnsiTexts
{
public:
    LPSTR add(const std::string& utf8)
    {
        m_texts.push_back(CodePage::ansi().fromUtf8(utf8));
        return m_texts.back().data();
    }
    LPSTR addOrNull(const std::string& utf8) { return utf8.empty() ? nullptr : add(utf8); }

private:
    std::list<std::string> m_texts;
};

} // namespace

int sendViaMailClient(const MailMessage& message, NativeWindow parent)
{
    AnsiTexts texts;

    MapiRecipDesc recipient{};
    recipient.ulRecipClass = kMapiTo;
    if (!message.recipient.empty()) {
        // The display name equals the address.
        recipient.lpszName = texts.add(message.recipient);
        recipient.lpszAddress = texts.add("SMTP:" + message.recipient);
    }

    std::vector<MapiFileDesc> files(message.attachments.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const MailAttachment& attachment = message.attachments[i];
        files[i] = MapiFileDesc{};
        files[i].nPosition = kNoPosition;
        files[i].lpszPathName = texts.add(attachment.path);
        files[i].lpszFileName =
            attachment.displayName ? texts.add(*attachment.displayName) : nullptr;
    }

    MapiMessage mapiMessage{};
    mapiMessage.lpszSubject = texts.addOrNull(message.subject);
    mapiMessage.lpszNoteText = texts.addOrNull(message.text);
    mapiMessage.nRecipCount = message.recipient.empty() ? 0 : 1;
    mapiMessage.lpRecips = message.recipient.empty() ? nullptr : &recipient;
    mapiMessage.nFileCount = static_cast<ULONG>(files.size());
    mapiMessage.lpFiles = files.empty() ? nullptr : files.data();

    // Loaded for this one send and unloaded right after, so that a mail client installed
    // or changed while the program runs is the one used. Only the system folder is
    // searched: a MAPI32.DLL planted beside the program or in the current folder is never
    // loaded.
    HMODULE library = LoadLibraryExW(L"MAPI32.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        return -1;
    }
    int result = 1;
    // FARPROC is a generic entry point; the detour through void(*)() is the usual way to
    // give it its real type.
    const auto send = reinterpret_cast<MapiSendMailFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "MAPISendMail")));
    if (send != nullptr) {
        result = static_cast<int>(send(0, reinterpret_cast<ULONG_PTR>(parent), &mapiMessage,
                                       kMapiLogonUi | kMapiDialog, 0));
    }
    FreeLibrary(library);
    return result;
}

} // namespace platform
