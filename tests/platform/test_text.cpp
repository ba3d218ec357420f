/*
 * Checks parseInteger and trimBlanks against tables of short strings with fixed results. Each
 * integer case runs as a test of its own through the parameterized suite, while the trimming cases
 * share one loop.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using platform::parseInteger;
using platform::trimBlanks;

namespace {

struct IntegerCase
{
    const char* text;
    // Empty when the text must be refused, which keeps a refusal apart from a parsed 0.
    std::optional<int32_t> expected;
};

// The case as the test's name and failure show it, not as the bytes of its pointer.
void PrintTo(const IntegerCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ParseInteger : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(ParseInteger, FollowsTheSettingsRules)
{
    EXPECT_EQ(parseInteger(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// Decimal text must fit int32_t, but hexadecimal text is taken as a 32-bit pattern: $FFFFFFFF
// gives -1 and 0x80000000 gives INT32_MIN, while $100000000 needs a 33rd bit and is refused. The
// sign stands before the prefix, so -$10 is -16. Leading blanks pass; a trailing blank or a
// leading tab does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseInteger,
    ::testing::Values(IntegerCase{"2", 2}, IntegerCase{"0", 0}, IntegerCase{"0x1", 1},
                      IntegerCase{"0X1f", 31}, IntegerCase{"$1F", 31}, IntegerCase{"$1f", 31},
                      IntegerCase{" 12", 12}, IntegerCase{"   -7", -7}, IntegerCase{"+5", 5},
                      IntegerCase{"-0x1", -1}, IntegerCase{"-$10", -16}, IntegerCase{"007", 7},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
                      IntegerCase{"$7FFFFFFF", 2147483647}, IntegerCase{"$FFFFFFFF", -1},
                      IntegerCase{"0x80000000", INT32_MIN},
                      // not integers
                      IntegerCase{"yes", std::nullopt}, IntegerCase{"", std::nullopt},
                      IntegerCase{" ", std::nullopt}, IntegerCase{"12 ", std::nullopt},
                      IntegerCase{"1 2", std::nullopt}, IntegerCase{"-", std::nullopt},
                      IntegerCase{"$", std::nullopt}, IntegerCase{"0x", std::nullopt},
                      IntegerCase{"x1", std::nullopt}, IntegerCase{"1.0", std::nullopt},
                      IntegerCase{"\t1", std::nullopt}, IntegerCase{"+-1", std::nullopt},
                      IntegerCase{"0x1G", std::nullopt}, IntegerCase{"1F", std::nullopt},
                      IntegerCase{"2147483648", std::nullopt},
                      IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"$100000000", std::nullopt},
                      IntegerCase{"99999999999999999999", std::nullopt}));

TEST(TrimBlanks, RemovesOnlyBlanksAtBothEnds)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Only the space counts as a blank here: tabs at the ends stay, and so does a space inside the
    // text.
    for (const Case& c : {Case{"", ""}, Case{"   ", ""}, Case{" a b ", "a b"}, Case{"ab", "ab"},
                          Case{"\ta\t", "\ta\t"}, Case{"SKUPNO    ", "SKUPNO"}}) {
        EXPECT_EQ(trimBlanks(c.text), c.expected) << '"' << c.text << '"';
    }
}

} // namespace
