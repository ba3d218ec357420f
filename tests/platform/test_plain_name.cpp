/*
 * Checks which texts isPlainName accepts as a single file name, from tables of names with the
 * expected answer. The rules of Windows hold on every system: separators, colons, wildcards,
 * control characters, a blank at either end, a final dot and reserved device names are refused.
 * The text must also be well-formed UTF-8.
 */
#include "platform/PlainName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A device name is refused in any case and also with an extension, as nul.txt shows, but only when
// it is the whole part before the dot: console.txt passes.
TEST(PlainName, OnlyOnePlainNameUnderWindowsRulesPasses)
{
    const struct
    {
        std::string name;
        bool plain;
    } cases[] = {
        {"tovo.exe", true},
        {"VrnMail.exe", true},
        {"tovo help.chm", true},
        {"navodila-čšž.txt", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../tovo.exe", false},
        {"a..b", false},
        {"sub/tovo.exe", false},
        {"sub\\tovo.exe", false},
        {"/etc/passwd", false},
        {"C:tovo.exe", false},
        {"c:\\windows\\x.dll", false},
        {"tovo.exe:stream", false},
        {std::string("tovo\x01.exe"), false},
        {"tovo\n.exe", false},
        {"tovo\x7f", false},
        {"tovo.exe.", false},
        {"tovo.exe ", false},
        {" tovo.exe", false},
        {"tovo?.exe", false},
        {"tovo*.exe", false},
        {"a<b", false},
        {"CON", false},
        {"nul.txt", false},
        {"com1.dll", false},
        {"LPT9", false},
        {"console.txt", true},
        {std::string(300, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isPlainName(c.name), c.plain) << c.name;
}

// The limit is 255 UTF-16 units, not bytes: 253 letters and an emoji make 255 and pass, 254 make
// 256 and fail. Some literals are split because "b" would otherwise be read as part of the hex
// escape.
TEST(PlainName, NamesOfArchivesAndServiceFoldersAndTheirLimits)
{
    const struct
    {
        std::string name;
        bool plain;
    } cases[] = {
        {"FIRMA19P.ZIP", true},
        {"SERVIS1", true},
        {"12345678ID.zip", true},
        {"RAČUNI 2025", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {std::string(253, 'a') + "\xf0\x9f\x98\x80", true}, // an emoji counts two units
        {std::string(254, 'a') + "\xf0\x9f\x98\x80", false},
        {"a\xc2\x85"
         "b",
         false},          // NEXT LINE, a C1 control
        {"a\xc3", false}, // cut off in the middle of a character
        {"a\xc0\xaf"
         "b",
         false}, // an overlong "/"
        {"a\xed\xa0\x80"
         "b",
         false}, // a lone surrogate
        {"AUX.zip", false},
        {"com0", false},
        {"COM10", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isPlainName(c.name), c.plain) << c.name;
}

} // namespace
