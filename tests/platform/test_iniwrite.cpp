/*
 * Checks that IniFile::writeString changes one value and leaves the other bytes of the file as
 * they were. Most tests put raw bytes on disk, write through IniFile and compare raw bytes again,
 * so a change of encoding, line end or spelling shows even where reading back would hide it. The
 * encoding follows the file: a byte order mark decides for UTF-8 or UTF-16, and without one the
 * text is 8-bit, here with the bytes of code page 1250. The last tests cover permissions, stray
 * files and refused writes.
 */
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "support_tempfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::IniFile;

namespace {

struct WriteCase
{
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(IniWrite, ChangesOnlyWhatItMust)
{
    TempFolder folder;
    const WriteCase& c = GetParam();
    folder.write("tovo.ini", c.before);
    IniFile ini(folder / "tovo.ini");
    const platform::Status status = ini.writeString(c.section, c.key, c.value);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(folder.read("tovo.ini"), c.after);
}

// In replacesInPlace the indent and the blank before "=" stay, and what follows "=" is replaced. A
// new key goes after the last filled line of its section: z=3 lands before the blank line that
// separates [A] from [B]. A last line without an end gets one first, or y=2 would run on from x=1.
// A replaced line keeps its own line end, as x=5 keeps CR LF below an LF line. In
// lineBreakEndsTheValue the text from the line feed on is dropped; written out, it would become a
// prejemnik key of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{
            "replacesInPlace",
            "; tovo\r\n[Setup]\r\nSkupno=C:\\ACC\\\r\n  Userdir = FIRMA19.P\r\n\r\n[X]\r\na=1",
            "Setup", "Userdir", "FIRMA20.P",
            "; tovo\r\n[Setup]\r\nSkupno=C:\\ACC\\\r\n  Userdir =FIRMA20.P\r\n\r\n[X]\r\na=1"},
        WriteCase{"keyCaseKeepsFileSpelling", "[Setup]\r\nMessage=0\r\nServis=1\r\n", "Setup",
                  "message", "1", "[Setup]\r\nMessage=1\r\nServis=1\r\n"},
        WriteCase{"sectionCase", "[SETUP]\r\nServis=1\r\n", "Setup", "servis", "22",
                  "[SETUP]\r\nServis=22\r\n"},
        WriteCase{"onlyFirstOfDuplicateKeys", "[S]\r\nk=1\r\nk=2\r\n", "S", "K", "3",
                  "[S]\r\nk=3\r\nk=2\r\n"},
        WriteCase{"sameKeyInOtherSectionUntouched", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "B", "k", "9",
                  "[A]\r\nk=1\r\n[B]\r\nk=9\r\n"},
        WriteCase{"appendsToItsSection", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
                  "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"appendsToEmptySection", "[A]\r\n[B]\r\ny=2\r\n", "a", "Z", "3",
                  "[A]\r\nZ=3\r\n[B]\r\ny=2\r\n"},
        WriteCase{"appendsMissingSectionAtEnd", "[A]\r\nx=1\r\n", "Setup", "Skupno", "C:\\",
                  "[A]\r\nx=1\r\n[Setup]\r\nSkupno=C:\\\r\n"},
        WriteCase{"lastLineWithoutLineEnd", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"keepsLineFeedFile", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        WriteCase{"keepsMixedLineEnds", "[A]\nx=1\r\n;c\r\n", "A", "x", "5", "[A]\nx=5\r\n;c\r\n"},
        WriteCase{"lineBreakEndsTheValue", "[setup]\r\n", "setup", "sporocilo",
                  "a#13\nprejemnik=eve@example.si", "[setup]\r\nsporocilo=a#13\r\n"},
        WriteCase{"emptyFile", "", "Setup", "DS", "1", "[Setup]\r\nDS=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first write has no file to take an encoding or line end from, so it creates one with the
// defaults; the second finds [Setup] there and adds to it.
TEST(IniFileWrite, NewFileIsEightBitWithCrLf)
{
    TempFolder folder;
    IniFile ini(folder / "TOVO.INI");
    ASSERT_TRUE(ini.writeString("Setup", "Email", "žiga.čebašek@example.si").ok());
    ASSERT_TRUE(ini.writeString("Setup", "message", "1").ok());
    // ž, č and š are 0x9E, 0xE8 and 0x9A in code page 1250. The literal is split where an e
    // follows the escape, since e is a hex digit.
    EXPECT_EQ(folder.read("TOVO.INI"), "[Setup]\r\nEmail=\x9Eiga.\xE8"
                                       "eba\x9A"
                                       "ek@example.si\r\nmessage=1\r\n");
    EXPECT_EQ(ini.readString("setup", "EMAIL"), "žiga.čebašek@example.si");
}

TEST(IniFileWrite, EightBitFileStaysEightBit)
{
    TempFolder folder;
    // "Čebelarstvo Žužek" in code page 1250
    folder.write("TOVO.INI", "[Setup]\r\nNaziv=\xC8"
                             "ebelarstvo \x8Eu\x9E"
                             "ek\r\n");
    IniFile ini(folder / "TOVO.INI");
    EXPECT_EQ(ini.readString("Setup", "Naziv"), "Čebelarstvo Žužek");
    ASSERT_TRUE(ini.writeString("Setup", "Email", "šola@example.si").ok());
    // The old bytes of Naziv come through unchanged, while the š of the new value becomes the
    // single byte 0x9A.
    EXPECT_EQ(folder.read("TOVO.INI"), "[Setup]\r\nNaziv=\xC8"
                                       "ebelarstvo \x8Eu\x9E"
                                       "ek\r\nEmail=\x9Aola@example.si\r\n");
    EXPECT_EQ(ini.readString("Setup", "Naziv"), "Čebelarstvo Žužek");
}

// Plain ASCII looks the same in UTF-8 and in the code page, so the content gives no hint; Č then
// goes in as the one byte 0xC8, not as the UTF-8 pair C4 8C.
TEST(IniFileWrite, AsciiFileIsTakenAsEightBit)
{
    TempFolder folder;
    folder.write("tovo.ini", "[Setup]\r\nSkupno=C:\\ACC\\\r\n");
    IniFile ini(folder / "tovo.ini");
    ASSERT_TRUE(ini.writeString("Setup", "Userdir", "ČRNA.P").ok());
    EXPECT_EQ(folder.read("tovo.ini"), "[Setup]\r\nSkupno=C:\\ACC\\\r\nUserdir=\xC8RNA.P\r\n");
}

TEST(IniFileWrite, EightBitTextIsNeverTakenForUtf8)
{
    // "Podatki od MAČŠ.P" in code page 1250: "\xC8\x8A" is also well-formed UTF-8 (U+020A).
    const std::string subject1250 = "Podatki od MA\xC8\x8A.P";
    TempFolder folder;
    folder.write("req.ini", "[setup]\r\npredmet=" + subject1250 + "\r\n");
    IniFile ini(folder / "req.ini");
    // Taken for UTF-8, the pair would read as one letter in place of ČŠ.
    EXPECT_EQ(ini.readString("setup", "predmet"), "Podatki od MAČŠ.P");
    ASSERT_TRUE(ini.writeString("setup", "prejemnik", "šef@example.invalid").ok());
    EXPECT_EQ(folder.read("req.ini"), "[setup]\r\npredmet=" + subject1250 +
                                          "\r\nprejemnik=\x9A"
                                          "ef@example.invalid\r\n");

    // A file in UTF-8 without a mark is 8-bit text to the Windows profile functions as well,
    // so it reads the same way here.
    folder.write("utf8.ini", "[Setup]\r\nNaziv=\xC4\x8C\r\n");
    // 0xC4 and 0x8C are Ä and Ś in code page 1250, so the two bytes of a UTF-8 Č read as two
    // letters.
    EXPECT_EQ(IniFile(folder / "utf8.ini").readString("Setup", "Naziv"), "ÄŚ");
}

TEST(IniFileWrite, FileWithByteOrderMarkKeepsItsEncoding)
{
    // Widens ASCII to UTF-16 by putting a zero byte before each character (big-endian) or after it
    // (little-endian).
    const auto utf16 = [](std::string_view ascii, bool bigEndian) {
        std::string out;
        for (char c : ascii) {
            // The braces build the string from two characters, so the NUL counts as one of them
            // and does not end the text.
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        return out;
    };
    // "Č" is U+010C, "Š" U+0160.
    struct Case
    {
        const char* name;
        std::string before;
        std::string after;
    };
    // Č is the pair 0C 01 in little-endian order and 01 0C in big-endian. The mark stays at the
    // start, and the new line takes over the encoding and line end of the file: LF alone in the
    // utf8 case, CR LF in the others.
    const Case cases[] = {
        {"utf8", "\xEF\xBB\xBF[Setup]\nNaziv=\xC4\x8C\xC5\xA0\n",
         "\xEF\xBB\xBF[Setup]\nNaziv=\xC4\x8C\xC5\xA0\nKraj=\xC5\xA0kofja Loka\n"},
        {"utf16le",
         "\xFF\xFE" + utf16("[Setup]\r\nNaziv=", false) + std::string("\x0C\x01\x60\x01", 4) +
             utf16("\r\n", false),
         "\xFF\xFE" + utf16("[Setup]\r\nNaziv=", false) + std::string("\x0C\x01\x60\x01", 4) +
             utf16("\r\nKraj=", false) + std::string("\x60\x01", 2) +
             utf16("kofja Loka\r\n", false)},
        {"utf16be",
         "\xFE\xFF" + utf16("[Setup]\r\nNaziv=", true) + std::string("\x01\x0C\x01\x60", 4) +
             utf16("\r\n", true),
         "\xFE\xFF" + utf16("[Setup]\r\nNaziv=", true) + std::string("\x01\x0C\x01\x60", 4) +
             utf16("\r\nKraj=", true) + std::string("\x01\x60", 2) + utf16("kofja Loka\r\n", true)},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("t.ini", c.before);
        IniFile ini(folder / "t.ini");
        EXPECT_EQ(ini.readString("setup", "NAZIV"), "ČŠ") << c.name;
        ASSERT_TRUE(ini.writeString("Setup", "Kraj", "Škofja Loka").ok()) << c.name;
        EXPECT_EQ(folder.read("t.ini"), c.after) << c.name;
        EXPECT_EQ(ini.readString("Setup", "Kraj"), "Škofja Loka") << c.name;
    }
}

TEST(IniFileWrite, KeepsPermissionsAndLeavesNoTemporaryFiles)
{
    TempFolder folder;
    folder.write("tovo.ini", "[Setup]\r\n");
#ifndef _WIN32 // Windows files have no permission bits of this kind
    // A mode that differs from the 0644 a new file gets under the common umask 022, so a replaced
    // file that lost its permissions would show.
    ASSERT_EQ(chmod((folder / "tovo.ini").c_str(), 0640), 0);
#endif
    ASSERT_TRUE(IniFile(folder / "tovo.ini").writeString("Setup", "Skupno", "D:\\").ok());
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat((folder / "tovo.ini").c_str(), &st), 0);
    // st_mode also holds the file type, which the mask takes off.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
    const auto entries = platform::listFolder(folder.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "tovo.ini");
}

TEST(IniFileWrite, UnwritableFileGivesTheMessageAndStaysAsItWas)
{
    struct Case
    {
        const char* name;
        const char* file;  // relative to the test folder
        bool existing;     // the file is there before the write
        mode_t fileMode;   // for an existing file
        mode_t folderMode; // of the folder "d"
    };
    // In readOnlyFolderExistingFile the file's own mode, 0644, would let its owner write; the
    // write must still be refused because the folder is read-only.
    const Case cases[] = {
        {"missingFolder", "missing/TOVO.INI", false, 0, 0755},
        {"readOnlyFile", "d/TOVO.INI", true, 0444, 0755},
#ifndef _WIN32 // the read-only attribute of a Windows folder does not stop writing in it
        {"readOnlyFolderNewFile", "d/TOVO.INI", false, 0, 0555},
        {"readOnlyFolderExistingFile", "d/TOVO.INI", true, 0644, 0555},
#endif
    };
    const std::string content = "[Setup]\r\nDS=1\r\n";
    for (const Case& c : cases) {
        TempFolder folder;
        folder.makeFolder("d");
        if (c.existing) {
            folder.write(c.file, content);
            ASSERT_EQ(chmod((folder / c.file).c_str(), c.fileMode), 0);
        }
        // Comes after the file is written, since a folder with mode 0555 would not take a new
        // file.
        ASSERT_EQ(chmod((folder / "d").c_str(), c.folderMode), 0);
        const std::string path = folder / c.file;
        IniFile ini(path);
        const platform::Status status = ini.writeString("Setup", "DS", "2");
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.message(), "Unable to write to " + path) << c.name;
        ASSERT_EQ(chmod((folder / "d").c_str(), 0755), 0);
        if (c.existing) {
            EXPECT_EQ(folder.read(c.file), content) << c.name;
        } else {
            EXPECT_FALSE(platform::fileExists(path)) << c.name;
        }
        EXPECT_FALSE(platform::folderExists(folder / "missing")) << c.name;
        // Counts the entries of "d", so a temporary file left behind by a refused write would show
        // too.
        EXPECT_EQ(platform::listFolder(folder / "d").size(), c.existing ? 1u : 0u) << c.name;
    }
}

} // namespace
