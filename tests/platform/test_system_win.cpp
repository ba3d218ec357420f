// The Windows side of the platform layer against the system itself: file attributes, the
// Win32 profile and code-page functions, wide paths and the Simple MAPI hand-over.
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/MailClient.h"
#include "platform/Paths.h"
#include "platform/WideText_win.h"

#include "support_tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace platform;

namespace {

// The W functions take UTF-16. The result is a temporary at most calls, so its c_str() holds only
// until the end of that statement.
std::wstring wide(const std::string& utf8)
{
    return toWide(utf8);
}

TEST(Attributes, HiddenAndSystemFoldersAreMarked)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        DWORD attributes;
        bool hidden;
        bool system;
    };
    const Case cases[] = {
        {"FIRMA19.P", 0, false, false},
        {"SKRITA.P", FILE_ATTRIBUTE_HIDDEN, true, false},
        {"SISTEM.P", FILE_ATTRIBUTE_SYSTEM, false, true},
        {"OBOJE.P", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true, true},
    };
    for (const Case& c : cases) {
        folder.makeFolder(c.name);
        // With 0 the folder keeps the attributes it was created with.
        if (c.attributes) {
            ASSERT_TRUE(SetFileAttributesW(wide(folder / c.name).c_str(), c.attributes)) << c.name;
        }
    }
    const std::vector<FolderEntry> entries = listFolder(folder.path());
    // Equal counts, together with each case being found below, prove that nothing else is listed.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const Case& c : cases) {
        // Found by name, as the order of the listing is not relied on.
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const FolderEntry& e) { return e.name == c.name; });
        ASSERT_NE(entry, entries.end()) << c.name;
        EXPECT_TRUE(entry->isFolder) << c.name;
        EXPECT_EQ(entry->isHidden, c.hidden) << c.name;
        EXPECT_EQ(entry->isSystem, c.system) << c.name;
    }
}

// The installation's code pages through the Win32 conversion functions, byte for byte and
// back, against what MultiByteToWideChar and WideCharToMultiByte give directly.
TEST(Win32CodePages, TablesAgreeWithTheSystemConverter)
{
    for (const UINT number : {1250u, 852u}) {
        const CodePage& cp = CodePage::get(static_cast<int>(number));
        // All 256 values are tried, also those to which the code page assigns no letter.
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            wchar_t unit = 0;
            // Without flags the converter gives a unit for unassigned bytes too instead of
            // failing, and our table has to give the same one.
            ASSERT_EQ(MultiByteToWideChar(number, 0, &byte, 1, &unit, 1), 1) << number << ' ' << b;
            EXPECT_EQ(cp.toUnicode(static_cast<unsigned char>(b)), static_cast<char32_t>(unit))
                << number << ' ' << b;
            char back = 0;
            BOOL lossy = FALSE;
            // Without best fit, a character that the page lacks is reported through `lossy` and
            // not quietly replaced by a similar letter.
            ASSERT_EQ(WideCharToMultiByte(number, WC_NO_BEST_FIT_CHARS, &unit, 1, &back, 1, nullptr,
                                          &lossy),
                      1);
            // A unit that the system cannot turn back has no byte to compare with.
            if (!lossy) {
                EXPECT_EQ(cp.fromUtf8(fromWide(std::wstring(1, unit))), std::string(1, back))
                    << number << ' ' << b;
            }
        }
    }
    // The same six letters as fixed bytes, which do not depend on the system's converter: č is 9F
    // in page 852 and E8 in page 1250.
    EXPECT_EQ(CodePage::get(852).toUtf8("\x9F\xE7\xA7\xAC\xE6\xA6"), "čšžČŠŽ");
    EXPECT_EQ(CodePage::get(1250).fromUtf8("čšžČŠŽ"), "\xE8\x9A\x9E\xC8\x8A\x8E");
}

// Profile files shared with programs that use the Win32 profile functions. The system's
// 8-bit code page must be the installation's (1250) for the letters to survive.
class Win32Profile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the body of the test from running as well.
        if (GetACP() != 1250) {
            GTEST_SKIP() << "the system code page is " << GetACP() << ", not 1250";
        }
        // Our side has to use the same 8-bit page as the system, or the two would read different
        // letters from the same bytes.
        ASSERT_TRUE(CodePage::setSystemCodePages(1250, 852).ok());
    }

    static std::string systemRead(const std::string& path, const char* section, const char* key)
    {
        wchar_t buffer[2048] = {};
        GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), L"<none>", buffer, 2048,
                                 wide(path).c_str());
        return fromWide(buffer);
    }

    // Writes a key as another program would; the system creates the file if it is not there. The
    // path must be a full one, because the profile functions look for a bare file name in the
    // Windows folder.
    static void systemWrite(const std::string& path, const char* section, const char* key,
                            const std::string& value)
    {
        ASSERT_TRUE(WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(),
                                               wide(value).c_str(), wide(path).c_str()));
    }

    TempFolder folder;
};

TEST_F(Win32Profile, OursReadsWhatTheSystemWrote)
{
    const std::string path = folder / "tovo.ini";
    systemWrite(path, "Setup", "Dest", "C:\\KARVEN\\PRENOS\\");
    systemWrite(path, "Setup", "Opis", "Šola čebelarstva");
    systemWrite(path, "Drugo", "Email", "racuni@example.si");
    // What the system writes is 8-bit text in the system code page.
    EXPECT_NE(folder.read("tovo.ini")
                  .find("\x8Aola \xE8"
                        "ebelarstva"),
              std::string::npos);
    // Opened after the system's writes, so the test does not depend on when an IniFile reads its
    // file.
    IniFile ini(path);
    // Section and key are matched without regard to case, as the system does it.
    EXPECT_EQ(ini.readString("SETUP", "dest"), "C:\\KARVEN\\PRENOS\\");
    EXPECT_EQ(ini.readString("Setup", "Opis"), "Šola čebelarstva");
    EXPECT_EQ(ini.readString("Drugo", "Email"), "racuni@example.si");
    EXPECT_EQ(ini.readString("Drugo", "Nic", "x"), "x");
}

// "ČŠ" in code page 1250 (C8 8A) happens to be well-formed UTF-8 as well.
TEST_F(Win32Profile, OursReadsCapitalLettersTheSystemWrote)
{
    const std::string path = folder / "tovo.ini";
    systemWrite(path, "Setup", "Opis", "ČŠ");
    // First makes sure that the file holds the doubtful bytes. Taken for UTF-8 they would be the
    // single character U+020A, so being well-formed is not enough to choose UTF-8.
    EXPECT_EQ(folder.read("tovo.ini").find("\xC8\x8A") != std::string::npos, true);
    EXPECT_EQ(IniFile(path).readString("Setup", "Opis"), "ČŠ");
}

TEST_F(Win32Profile, SystemReadsWhatOursWrote)
{
    const std::string path = folder / "tovo.ini";
    // `ini` is still alive when the system reads below, so each write must have reached the file
    // by the time it returns.
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("Setup", "Opis", "Žiga Čeh, Šentjur").ok());
    ASSERT_TRUE(ini.writeString("Setup", "Dest", "D:\\PRENOS\\").ok());
    ASSERT_TRUE(ini.writeString("Drugo", "message", "1").ok());
    EXPECT_EQ(systemRead(path, "setup", "OPIS"), "Žiga Čeh, Šentjur");
    EXPECT_EQ(systemRead(path, "Setup", "Dest"), "D:\\PRENOS\\");
    EXPECT_EQ(systemRead(path, "Drugo", "message"), "1");
    // A value changed by the system in our file is read back by ours.
    systemWrite(path, "Setup", "Opis", "Čevljar");
    // A new IniFile is used so that the value comes from the file as the system left it. The
    // second check shows that the system's change kept our other section.
    EXPECT_EQ(IniFile(path).readString("Setup", "Opis"), "Čevljar");
    EXPECT_EQ(IniFile(path).readString("Drugo", "message"), "1");
}

// Folders with letters outside the 8-bit code page are reached as wide paths.
TEST(WidePaths, IniFileUnderSlovenianFolderName)
{
    TempFolder folder;
    folder.makeFolder("Čebelarstvo Žužemberk");
    const std::string path = folder / "Čebelarstvo Žužemberk/tovo.ini";
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("Setup", "Dest", "C:\\PRENOS\\").ok());
    EXPECT_EQ(IniFile(path).readString("Setup", "Dest"), "C:\\PRENOS\\");
    EXPECT_TRUE(fileExists(path));
    // Asked for in capitals, so Č, Ž and their small letters must match as well as the ASCII ones.
    EXPECT_TRUE(folderExists(folder / "ČEBELARSTVO ŽUŽEMBERK"));
    const std::vector<FolderEntry> entries = listFolder(folder.path());
    ASSERT_EQ(entries.size(), 1u);
    // The name comes back as UTF-8 and in the case in which the folder was made.
    EXPECT_EQ(entries[0].name, "Čebelarstvo Žužemberk");
    wchar_t buffer[64] = {};
    // The system finds the same file under the wide path. The value is plain ASCII, so this holds
    // whatever the system's code page is.
    GetPrivateProfileStringW(L"Setup", L"Dest", L"", buffer, 64, wide(path).c_str());
    EXPECT_EQ(std::wstring(buffer), L"C:\\PRENOS\\");
}

// The hand-over to the mail client, with a test MAPI32.DLL in the system folder (the only
// place the hand-over loads it from). That folder is changed, so this runs only under Wine
// in a prefix made for the tests (TOVO_SCRATCH_WINE_PREFIX=1), where the mail library is
// not Wine's own (WINEDLLOVERRIDES=mapi32=n). One test, so that no other process of the
// suite sees the folder change.
class MapiHandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only Wine's ntdll exports wine_get_version. All the conditions are tested before
        // anything in the system folder is touched.
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        char scratch[8] = {};
        if (!ntdll || !GetProcAddress(ntdll, "wine_get_version") ||
            !GetEnvironmentVariableA("TOVO_SCRATCH_WINE_PREFIX", scratch, sizeof scratch) ||
            std::string(scratch) != "1") {
            GTEST_SKIP() << "changes the system folder: only in a scratch Wine prefix";
        }
        ASSERT_TRUE(CodePage::setSystemCodePages(1250, 852).ok());
        wchar_t system[MAX_PATH] = {};
        ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
        systemDll = std::wstring(system) + L"\\MAPI32.DLL";
        // A library left by a run that was broken off would spoil the first step, which needs the
        // folder to have none.
        removeLibrary();
        // Names the file that record() reads back.
        SetEnvironmentVariableA("TOVO_MAPI_RECORD", (folder / "record.txt").c_str());
        // Starts without a prescribed answer; the test sets one when it comes to the cancelled
        // dialog.
        SetEnvironmentVariableA("TOVO_MAPI_ANSWER", nullptr);
    }
    void TearDown() override
    {
        removeLibrary();
        SetEnvironmentVariableA("TOVO_MAPI_RECORD", nullptr);
        SetEnvironmentVariableA("TOVO_MAPI_ANSWER", nullptr);
    }

    // May be called when no library is there: a failed delete is ignored.
    void removeLibrary()
    {
        // Still empty when SetUp skipped the test, since TearDown runs even then; nothing may be
        // deleted in that case.
        if (!systemDll.empty()) {
            DeleteFileW(systemDll.c_str());
        }
    }
    // FALSE lets the copy replace a library that is already there.
    void installLibrary(const char* built)
    {
        ASSERT_TRUE(CopyFileW(toWide(built).c_str(), systemDll.c_str(), FALSE)) << built;
    }

    // The record of the last call as name -> values in order.
    std::multimap<std::string, std::string> record() const
    {
        // A multimap, since a name may occur more than once in a record; values of equal names
        // stay in the order of the lines.
        std::multimap<std::string, std::string> fields;
        std::istringstream in(folder.read("record.txt"));
        std::string line;
        while (std::getline(in, line)) {
            // Split at the first "=", so a value may hold more of them.
            const size_t eq = line.find('=');
            fields.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        return fields;
    }

    // The first value of a name. "<missing>" means that the record has no such line, as opposed to
    // "<null>", which is a recorded value.
    static std::string one(const std::multimap<std::string, std::string>& r, const char* name)
    {
        const auto it = r.find(name);
        return it == r.end() ? "<missing>" : it->second;
    }

    MailMessage archiveMessage(const std::string& attachment) const
    {
        MailMessage message;
        message.subject = "Prenos podatkov: FIRMA24.P";
        message.text = "Pošiljam arhiv.";
        message.recipient = "racuni@example.si";
        // The second member stays unset, which the client sees as a null file name beside the
        // path.
        message.attachments.push_back({attachment, std::nullopt});
        return message;
    }

    TempFolder folder;
    // Full path of the library in the system folder, empty until SetUp has passed its checks.
    std::wstring systemDll;
};

// The order of the steps matters: first no library, then one without the entry point, then the
// test client, which stays for the remaining steps. -1 means that no library was loaded and 1 that
// the entry point is missing; otherwise the client's own answer is returned, which can be 1 too.
TEST_F(MapiHandOver, FailurePathsAndTheRecordsTheClientSees)
{
    folder.write("arhiv.zip", "PK");
    const std::string attachment = folder / "arhiv.zip";
    {
        SCOPED_TRACE("no mail library in the system folder");
        // Tests the precondition by itself, with a search limited to the system folder. If a
        // library did load, the -1 below could not be expected.
        const HMODULE none = LoadLibraryExW(L"MAPI32.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        ASSERT_EQ(none, nullptr) << "a mail library is still there";
        EXPECT_EQ(sendViaMailClient(archiveMessage(attachment), nullptr), -1);
    }
    {
        SCOPED_TRACE("a library without MAPISendMail");
        installLibrary(TOVO_MAPI_NO_ENTRY_DLL);
        EXPECT_EQ(sendViaMailClient(archiveMessage(attachment), nullptr), 1);
        removeLibrary();
    }
    // Takes the same file name as the library before it, so this relies on the hand-over having
    // unloaded that one: Windows does not let a loaded DLL be overwritten.
    installLibrary(TOVO_MAPI_CLIENT_DLL);
    {
        SCOPED_TRACE("a missing attachment: passed on unchecked, the client refuses it");
        const std::string missing = folder / "ni.zip";
        // The client's answer comes back unchanged, and the record shows that the client was
        // really called with the path.
        EXPECT_EQ(sendViaMailClient(archiveMessage(missing), nullptr), 11);
        const auto r = record();
        EXPECT_EQ(one(r, "files"), "1");
        EXPECT_EQ(one(r, "filePath"), missing);
        EXPECT_EQ(one(r, "answer"), "11");
    }
    {
        SCOPED_TRACE("the user cancels the client's dialog");
        // Stays set for the next step, which expects the answer 1 as well.
        SetEnvironmentVariableA("TOVO_MAPI_ANSWER", "1");
        // Not a real window, only a number that can be recognised in the record, where it appears
        // as 4660 in decimal.
        EXPECT_EQ(sendViaMailClient(archiveMessage(attachment), reinterpret_cast<void*>(0x1234)),
                  1);
        const auto r = record();
        // The flags are MAPI_LOGON_UI (1) plus MAPI_DIALOG (8), and 4294967295 is -1 in 32
        // unsigned bits. The address carries the prefix "SMTP:" while the name is the bare
        // recipient. Fields that the message does not give arrive as null and not as empty text.
        const std::pair<const char*, std::string> expected[] = {
            {"session", "0"},
            {"parent", std::to_string(0x1234)},
            {"flags", "9"}, // log-on allowed, send dialog shown
            {"reserved", "0"},
            {"subject", "Prenos podatkov: FIRMA24.P"},
            {"text", "Po\x9Ailjam arhiv."}, // 8-bit text of code page 1250
            {"type", "<null>"},
            {"date", "<null>"},
            {"conversation", "<null>"},
            {"messageFlags", "0"},
            {"originator", "<null>"},
            {"recipients", "1"},
            {"recipientClass", "1"},
            {"recipientName", "racuni@example.si"},
            {"recipientAddress", "SMTP:racuni@example.si"},
            {"recipientEntry", "0"},
            {"files", "1"},
            {"fileFlags", "0"},
            {"filePosition", "4294967295"},
            {"filePath", attachment},
            {"fileName", "<null>"},
            {"fileType", "<null>"},
            {"answer", "1"},
        };
        for (const auto& [name, value] : expected) {
            EXPECT_EQ(one(r, name), value) << name;
        }
    }
    {
        SCOPED_TRACE("empty texts, no recipient, no attachment");
        // Asserted, because a call that did not reach the client could leave the record of the
        // step before to be read.
        ASSERT_EQ(sendViaMailClient(MailMessage{}, nullptr), 1);
        const auto r = record();
        // Empty texts and lists are handed over as null pointers, the lists with a count of 0.
        for (const char* name : {"subject", "text", "recipientRecords", "fileRecords"}) {
            EXPECT_EQ(one(r, name), "<null>") << name;
        }
        EXPECT_EQ(one(r, "recipients"), "0");
        EXPECT_EQ(one(r, "files"), "0");
    }
}

// The system's own programs are named by their full path in the system folder, so that a
// program of the same name in the current folder is never the one started.
TEST(SystemPrograms, AreNamedByTheirPathInTheSystemFolder)
{
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<UINT>(MAX_PATH));
    const std::string folder = fromWide(std::wstring(buffer, n));
    for (const char* name : {"msiexec", "schtasks"}) {
        const std::string path = systemProgram(name);
        EXPECT_EQ(path, folder + "\\" + name + ".exe");
        EXPECT_TRUE(fileExists(path)) << path;
    }
}

} // namespace
