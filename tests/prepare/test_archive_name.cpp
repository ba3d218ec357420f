/*
 * Checks how data set names become archive names, how a folder and a name are joined, and how the
 * name on the server is built or refused. Each group is a table of rows fed through a
 * parameterised fixture to one test body, so a new example needs only a new row. Rows hold UTF-8 C
 * strings that are turned into QString just before the call. The folder table differs by platform,
 * and only the remote name has a refusal branch.
 */
#include "tovo/prepare/ArchiveName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char* dataSet;
    const char* archive;
};

class ArchiveNameRules : public testing::TestWithParam<NameCase>
{
};

TEST_P(ArchiveNameRules, FormsTheArchiveName)
{
    EXPECT_EQ(tovo::archiveName(QString::fromUtf8(GetParam().dataSet)),
              QString::fromUtf8(GetParam().archive));
}

// The rows also fix the order of the rules. "SKUPNO" with four spaces has 10 characters, so
// trimming has to come before the length rule, or it would be cut to eight and gain ".ZIP".
// "ABCDEFG.P" has 9, so its point is dropped and ".ZIP" added.
INSTANTIATE_TEST_SUITE_P(
    Examples, ArchiveNameRules,
    testing::Values(NameCase{"FIRMA._P", "FIRMA._P.ZIP"}, NameCase{"FIRMA.P", "FIRMAP.ZIP"},
                    NameCase{"ABCDEFG.P", "ABCDEFGP.ZIP"}, NameCase{"PODJETJE1.P", "PODJETJE.ZIP"},
                    NameCase{"SKUPNO    ", "SKUPNO"},
                    // "._" wins before trimming: the name is taken as it stands.
                    NameCase{"LONGFIRMNAME._X", "LONGFIRMNAME._X.ZIP"},
                    NameCase{"  FIRMA.P  ", "FIRMAP.ZIP"},
                    NameCase{"ABCDEFGHI", "ABCDEFGHI"},      // 9 characters, no point
                    NameCase{"ABCDEFGHIJ", "ABCDEFGH.ZIP"},  // 10 characters
                    NameCase{"ABCDEFGHI.J", "ABCDEFGH.ZIP"}, // long beats the point rule
                    NameCase{"AB.CD", "AB.CD"},              // point not second-to-last
                    NameCase{".P", "P.ZIP"},                 // point first of two
                    NameCase{"A", "A"},                      // too short for a point
                    NameCase{"ŠKOFJA.L", "ŠKOFJAL.ZIP"}));   // counted in characters

struct PathCase
{
    const char* folder;
    const char* path;
};

class ArchivePathRule : public testing::TestWithParam<PathCase>
{
};

TEST_P(ArchivePathRule, EnsuresOneSeparatorBeforeTheName)
{
    EXPECT_EQ(tovo::archivePath(QString::fromUtf8(GetParam().folder), "FIRMAP.ZIP"),
              QString::fromUtf8(GetParam().path));
}

#ifdef _WIN32
// "D:" gets no backslash, because "D:FIRMAP.ZIP" means the current folder of that drive and not
// its root.
INSTANTIATE_TEST_SUITE_P(Windows, ArchivePathRule,
                         testing::Values(PathCase{"C:\\IZVOZ", "C:\\IZVOZ\\FIRMAP.ZIP"},
                                         PathCase{"C:\\IZVOZ\\", "C:\\IZVOZ\\FIRMAP.ZIP"},
                                         PathCase{"D:", "D:FIRMAP.ZIP"},
                                         PathCase{"d", "d:\\FIRMAP.ZIP"},
                                         PathCase{"", "FIRMAP.ZIP"}));
#else
// A single letter is an ordinary folder name here, so it gets a slash and no colon. An empty
// folder must not gain a slash, which would point at the root.
INSTANTIATE_TEST_SUITE_P(Posix, ArchivePathRule,
                         testing::Values(PathCase{"/srv/izvoz", "/srv/izvoz/FIRMAP.ZIP"},
                                         PathCase{"/srv/izvoz/", "/srv/izvoz/FIRMAP.ZIP"},
                                         PathCase{"d", "d/FIRMAP.ZIP"},
                                         PathCase{"", "FIRMAP.ZIP"}));
#endif

struct RemoteCase
{
    const char* taxNumber;
    const char* id;
    const char* remote; // nullptr: refused
};

class RemoteArchiveName : public testing::TestWithParam<RemoteCase>
{
};

TEST_P(RemoteArchiveName, JoinsTaxNumberAndIdOrRefuses)
{
    const auto& c = GetParam();
    const platform::Result<QString> name =
        tovo::remoteArchiveName(QString::fromUtf8(c.taxNumber), QString::fromUtf8(c.id));
    if (c.remote) {
        // A fatal assertion, since the value is read on the next line and a refused result has
        // none.
        ASSERT_TRUE(name.ok()) << name.status().message();
        EXPECT_EQ(*name, QString::fromUtf8(c.remote));
    } else {
        ASSERT_FALSE(name.ok()) << name->toStdString();
        EXPECT_EQ(name.status().message(),
                  "Iz davčne številke stranke in polja ID v nastavitvah ni mogoče sestaviti imena "
                  "datoteke na strežniku.");
    }
}

// The two parts are joined with no separator, and an empty ID is accepted as long as the tax
// number is there.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteArchiveName,
                         testing::Values(RemoteCase{"12345678", "1", "123456781.zip"},
                                         RemoteCase{"12345678", "", "12345678.zip"},
                                         RemoteCase{"SI12345678", "AB", "SI12345678AB.zip"},
                                         RemoteCase{"", "", nullptr},          // nothing but ".zip"
                                         RemoteCase{"1234/5678", "", nullptr}, // leaves the folder
                                         RemoteCase{"12345678", "..\\..\\x", nullptr},
                                         RemoteCase{"12345678", "1\r\nDELE a",
                                                    nullptr})); // would add a command

} // namespace
