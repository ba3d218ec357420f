// A mail client for the hand-over tests: a MAPI32.DLL whose MAPISendMail writes down what it
// was given and answers as a client does. No dialog is shown and nothing is sent.
//
// The file named by TOVO_MAPI_RECORD gets one "name=value" line per field; texts appear as
// their bytes, a null pointer as "<null>". The answer is 11 (attachment not found) when an
// attachment path names no file, else the number in TOVO_MAPI_ANSWER (0 when unset).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The published Simple MAPI records, written out here independently of the program's own.
struct RecipientRecord
{
    ULONG ulReserved;
    ULONG ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};

struct FileRecord
{
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};

struct MessageRecord
{
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    ULONG flFlags;
    RecipientRecord* lpOriginator;
    ULONG nRecipCount;
    RecipientRecord* lpRecips;
    ULONG nFileCount;
    FileRecord* lpFiles;
};

constexpr ULONG kAttachmentNotFound = 11;

void text(FILE* out, const char* name, const char* value)
{
    std::fprintf(out, "%s=%s\n", name, value ? value : "<null>");
}

void pointer(FILE* out, const char* name, const void* value)
{
    std::fprintf(out, "%s=%s\n", name, value ? "set" : "<null>");
}

} // namespace

extern "C" __declspec(dllexport) ULONG WINAPI
    MAPISendMail(ULONG_PTR session, ULONG_PTR parent, MessageRecord* message, ULONG flags,
                 ULONG reserved)
{
    char recordPath[MAX_PATH] = {};
    FILE* out = nullptr;
    if (GetEnvironmentVariableA("TOVO_MAPI_RECORD", recordPath, MAX_PATH) > 0) {
        out = std::fopen(recordPath, "wb");
    }
    ULONG answer = 0;
    char answerText[16] = {};
    if (GetEnvironmentVariableA("TOVO_MAPI_ANSWER", answerText, sizeof answerText) > 0) {
        answer = static_cast<ULONG>(std::strtoul(answerText, nullptr, 10));
    }
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        const char* path = message->lpFiles[i].lpszPathName;
        if (!path || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
            answer = kAttachmentNotFound;
        }
    }
    if (out) {
        std::fprintf(out, "session=%llu\nparent=%llu\nflags=%lu\nreserved=%lu\n",
                     static_cast<unsigned long long>(session),
                     static_cast<unsigned long long>(parent), flags, reserved);
        text(out, "subject", message->lpszSubject);
        text(out, "text", message->lpszNoteText);
        text(out, "type", message->lpszMessageType);
        text(out, "date", message->lpszDateReceived);
        text(out, "conversation", message->lpszConversationID);
        std::fprintf(out, "messageFlags=%lu\n", message->flFlags);
        pointer(out, "originator", message->lpOriginator);
        std::fprintf(out, "recipients=%lu\n", message->nRecipCount);
        pointer(out, "recipientRecords", message->lpRecips);
        for (ULONG i = 0; i < message->nRecipCount; ++i) {
            const RecipientRecord& r = message->lpRecips[i];
            std::fprintf(out, "recipientClass=%lu\n", r.ulRecipClass);
            text(out, "recipientName", r.lpszName);
            text(out, "recipientAddress", r.lpszAddress);
            std::fprintf(out, "recipientEntry=%lu\n", r.ulEIDSize);
        }
        std::fprintf(out, "files=%lu\n", message->nFileCount);
        pointer(out, "fileRecords", message->lpFiles);
        for (ULONG i = 0; i < message->nFileCount; ++i) {
            const FileRecord& f = message->lpFiles[i];
            std::fprintf(out, "fileFlags=%lu\nfilePosition=%lu\n", f.flFlags, f.nPosition);
            text(out, "filePath", f.lpszPathName);
            text(out, "fileName", f.lpszFileName);
            pointer(out, "fileType", f.lpFileType);
        }
        std::fprintf(out, "answer=%lu\n", answer);
        std::fclose(out);
    }
    return answer;
}
