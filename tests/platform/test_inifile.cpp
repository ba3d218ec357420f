/*
 * Checks how IniFile reads and writes settings files, comparing the answers with the rules its
 * tests call Windows' own. Each test writes literal bytes into its own TempFolder, opens them
 * through IniFile and compares the answers. Values are looked up either directly with
 * IniFile::readString and hasKey, or through the IniValues that read() returns, and both ways have
 * to agree. The tests that write also read the result back, because a write must leave the rest of
 * the file as it was and must not touch a file that read() refuses.
 */
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "support_tempfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::IniFile;

namespace {

// A data set's settings as a Windows workstation leaves them: 8-bit, CR LF.
const std::string kSettings = "[Setup]\r\n"
                              "DS=12345678\r\n"
                              "Email = racuni@example.si \r\n"
                              "; izhodna mapa\r\n"
                              "Dest=\"C:\\KARVEN\\PRENOS\\\"\r\n"
                              "Opis='x'\r\n"
                              "message=1\r\n"
                              "Prazno=\r\n"
                              "BrezEnacaja\r\n"
                              "Enacba=a=b\r\n"
                              "DS=87654321\r\n"
                              "\r\n"
                              "[Drugo]\r\n"
                              "Email=drugo@example.si\r\n"
                              "[SETUP]\r\n"
                              "Servis=9\r\n";

// One lookup in kSettings. The name becomes the test's suffix, so it must be unique and hold only
// letters, digits and underscores, as GoogleTest asks of parameter names.
struct ReadCase
{
    const char* name;
    const char* section;
    const char* key;
    const char* expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase>
{
};

// Runs once per ReadCase, each time on a fresh copy of kSettings.
TEST_P(IniRead, FindsTheValueAsWindowsDoes)
{
    TempFolder folder;
    folder.write("TOVO.INI", kSettings);
    const ReadCase& c = GetParam();
    // The default "<def>" stands nowhere in kSettings, so a key that is there with an empty value
    // ("") can be told from one that was not found.
    EXPECT_EQ(IniFile(folder / "TOVO.INI").readString(c.section, c.key, "<def>"), c.expected);
    // Read once, then looked up: the same answer.
    const platform::Result<platform::IniValues> values = IniFile(folder / "TOVO.INI").read();
    // The lookup below goes through the result, which holds values only when the read succeeded,
    // so a failure has to end the test here.
    ASSERT_TRUE(values.ok()) << values.status().message();
    EXPECT_EQ(values->readString(c.section, c.key, "<def>"), c.expected);
}

// Several cases rest on details of kSettings. DS stands twice in [Setup] and the first, 12345678,
// wins over 87654321. Servis=9 stands only under the later [SETUP], which counts as the same name
// as [Setup], so its keys are not found. Only the outer pair of quotes goes, which leaves Dest its
// closing backslash, and Enacba is split at its first equals sign, giving "a=b". A line without an
// equals sign counts as a key with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(ReadCase{"exact", "Setup", "DS", "12345678"},
                      ReadCase{"keyCase", "Setup", "ds", "12345678"},
                      ReadCase{"sectionCase", "setup", "DS", "12345678"},
                      ReadCase{"savedLowerReadUpper", "Setup", "Message", "1"},
                      ReadCase{"blanksTrimmed", "Setup", "Email", "racuni@example.si"},
                      ReadCase{"doubleQuotesStripped", "Setup", "Dest", "C:\\KARVEN\\PRENOS\\"},
                      ReadCase{"singleQuotesStripped", "Setup", "Opis", "x"},
                      ReadCase{"emptyValueIsNotDefault", "Setup", "Prazno", ""},
                      ReadCase{"lineWithoutEquals", "Setup", "BrezEnacaja", ""},
                      ReadCase{"equalsInValue", "Setup", "Enacba", "a=b"},
                      ReadCase{"commentIsNoKey", "Setup", "; izhodna mapa", "<def>"},
                      ReadCase{"otherSection", "Drugo", "Email", "drugo@example.si"},
                      ReadCase{"onlyFirstSectionOfAName", "Setup", "Servis", "<def>"},
                      ReadCase{"missingKey", "Setup", "FTP", "<def>"},
                      ReadCase{"missingSection", "Nic", "DS", "<def>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file beyond the bound is no settings file (a disk's worth of line ends, say): it is refused
// before it is read, with a message that names it, and nothing is written over it. A large
// file within the bound is read whole and right.
TEST(IniFile, AFileBeyondTheBoundIsRefusedAndOneWithinItReadRight)
{
    TempFolder folder;
    // One byte over the bound, the smallest size that must be refused.
    const std::string tooLarge(static_cast<size_t>(platform::kMaxIniFileBytes) + 1, '\n');
    // The same refusal for a file that starts with the UTF-16 little-endian mark: two bytes of
    // mark and a full bound of zeros make it two bytes too long.
    const std::string tooLargeUtf16 =
        "\xFF\xFE" + std::string(static_cast<size_t>(platform::kMaxIniFileBytes), '\0');
    for (const std::string& bytes : {tooLarge, tooLargeUtf16}) {
        folder.write("tovo.ini", bytes);
        IniFile ini(folder / "tovo.ini");
        // read() and writeString() must both report this text, so it is built once, with the path
        // as IniFile gives it.
        const std::string message = "Datoteka z nastavitvami " + ini.path() +
                                    " je prevelika (več kot 1 MB), zato je program ne prebere "
                                    "in vanjo ne piše. Preverite jo ali jo nadomestite.";
        const platform::Result<platform::IniValues> values = ini.read();
        ASSERT_FALSE(values.ok());
        EXPECT_EQ(values.status().message(), message);
        // readString and hasKey return no status, so a refused file looks to their callers like
        // one without the key.
        EXPECT_EQ(ini.readString("Setup", "Skupno", "<def>"), "<def>");
        EXPECT_FALSE(ini.hasKey("Setup", "Skupno"));
        const platform::Status written = ini.writeString("Setup", "Skupno", "C:\\KARVEN\\");
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.message(), message);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents, a megabyte
        // each, on a failure.
        EXPECT_TRUE(folder.read("tovo.ini") == bytes) << "nothing is written over it";
    }

    // Just within the bound: many sections and comments, the keys wanted at the very end.
    std::string large = "[Setup]\r\nSkupno=C:\\KARVEN\\\r\n";
    // Each copy repeats the section [Drugo] with the same key, so the reader meets thousands of
    // sections of one name before it reaches [Zadnji].
    const std::string filler = "; " + std::string(60, '-') + "\r\n[Drugo]\r\nKljuc=vrednost\r\n";
    const std::string tail = "[Zadnji]\r\nUserdir=FIRMA24.P\r\n";
    // Stops as soon as another filler would leave no room for the tail. The size is then at most
    // the bound, so the resize below can only add blanks (fewer than the 89 bytes of one filler)
    // and never cuts the tail off.
    while (large.size() + filler.size() + tail.size() <=
           static_cast<size_t>(platform::kMaxIniFileBytes))
        large += filler;
    large += tail;
    large.resize(static_cast<size_t>(platform::kMaxIniFileBytes), ' '); // blanks end the value
    // The file is now exactly as long as the bound, which shows that the bound itself is still
    // accepted.
    folder.write("large.ini", large);
    IniFile ini(folder / "large.ini");
    const platform::Result<platform::IniValues> values = ini.read();
    ASSERT_TRUE(values.ok()) << values.status().message();
    EXPECT_EQ(values->readString("Setup", "Skupno"), "C:\\KARVEN\\");
    EXPECT_EQ(values->readString("zadnji", "USERDIR"), "FIRMA24.P");
    EXPECT_EQ(values->readString("Drugo", "Kljuc"), "vrednost");
    EXPECT_TRUE(values->hasKey("Zadnji", "Userdir"));
    // Skupno is in the file, but under [Setup]: a key counts only within the section asked for.
    EXPECT_FALSE(values->hasKey("Zadnji", "Skupno"));
    // The new value has nine characters like the old one, so the file stays at the bound. A longer
    // value would push it over, and the readString after it would get the default.
    ASSERT_TRUE(ini.writeString("Zadnji", "Userdir", "DRUGA18.G").ok());
    EXPECT_EQ(ini.readString("Zadnji", "Userdir"), "DRUGA18.G");
}

TEST(IniFile, MissingFileReadsDefault)
{
    TempFolder folder;
    const IniFile ini(folder / "nothing.ini");
    EXPECT_EQ(ini.readString("Setup", "Skupno", "C:\\"), "C:\\");
    // Without a default argument a missing value reads as an empty string.
    EXPECT_EQ(ini.readString("Setup", "Skupno"), "");
    EXPECT_FALSE(ini.hasKey("Setup", "Skupno"));
}

// With an empty default, readString answers "" both for "Prazno=" and for a missing key; hasKey is
// what tells them apart.
TEST(IniFile, HasKeyCountsEmptyValues)
{
    TempFolder folder;
    folder.write("t.ini", kSettings);
    const IniFile ini(folder / "t.ini");
    EXPECT_TRUE(ini.hasKey("SETUP", "prazno"));
    EXPECT_FALSE(ini.hasKey("Setup", "FTP"));
    EXPECT_FALSE(ini.hasKey("Nic", "DS"));
}

TEST(IniFile, ValueIsCutAfter2047Characters)
{
    TempFolder folder;
    std::string longValue;
    for (int i = 0; i < 3000; ++i) {
        // The running alphabet makes a wrong cut visible: the 2047 characters kept must end in
        // "s", since 2046 % 26 is 18.
        longValue.push_back(static_cast<char>('a' + i % 26));
    }
    // In a UTF-8 file č is one character of two bytes and must not be cut in half.
    const std::string exact = std::string(2046, 'x') + "\xC4\x8D";
    // The leading three bytes are the UTF-8 byte order mark.
    folder.write("m.ini", "\xEF\xBB\xBF[setup]\r\nsporocilo=" + longValue + "\r\ntocno=" + exact +
                              "\r\npreko=" + exact + "y\r\n");
    const IniFile ini(folder / "m.ini");
    EXPECT_EQ(ini.readString("setup", "Sporocilo"), longValue.substr(0, 2047));
    EXPECT_EQ(ini.readString("setup", "tocno"), exact);
    EXPECT_EQ(ini.readString("setup", "preko"), exact);
}

TEST(IniFile, LineFeedEndsAValue)
{
    TempFolder folder;
    // The first value ends in a bare line feed while the other lines end in CR LF. The next key
    // must still be found, and "#13" stays in the value as plain text.
    folder.write("m.ini", "[setup]\r\nsporocilo=Pozdrav#13\nprejemnik=x@y.si\r\n");
    const IniFile ini(folder / "m.ini");
    EXPECT_EQ(ini.readString("setup", "Sporocilo"), "Pozdrav#13");
    EXPECT_EQ(ini.readString("setup", "prejemnik"), "x@y.si");
}

TEST(IniFile, NamesAreFoundWhateverTheirCaseOnDisk)
{
    TempFolder folder;
    // The folder has to be made first, since opening a file for writing creates no folders.
    folder.makeFolder("firma19.p");
    folder.write("firma19.p/tovo.ini", "[Setup]\r\nRacn=0\r\n");
    IniFile ini(folder / "FIRMA19.P/TOVO.INI");
    EXPECT_EQ(ini.readString("Setup", "Racn"), "0");
    ASSERT_TRUE(ini.writeString("Setup", "Racn", "1").ok());
    // Comparing the whole file shows that only the value changed: the section, the key's spelling
    // and the CR LF ends are kept.
    EXPECT_EQ(folder.read("firma19.p/tovo.ini"), "[Setup]\r\nRacn=1\r\n");
    const auto entries = platform::listFolder(folder / "firma19.p");
    ASSERT_EQ(entries.size(), 1u); // no second file TOVO.INI beside it
#ifdef _WIN32
    // The file system matches the name; which case the replaced file keeps is its own.
    EXPECT_TRUE(platform::equalsIgnoreCase(entries[0].name, "tovo.ini"));
#else
    EXPECT_EQ(entries[0].name, "tovo.ini");
#endif
}

} // namespace
