/*
 * Checks how platform::CodePage converts between 8-bit code pages and UTF-8, with Slovenian
 * letters as the main sample. Expected bytes are spelled as hex escapes and expected text as UTF-8
 * literals, so the source has to be compiled as UTF-8. The last test sets the pair of code pages
 * that ansi() and oem() report, and that pair outlasts the call that set it.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

using platform::CodePage;
using platform::Status;

TEST(CodePage, Oem852HoldsSlovenianLetters)
{
    const CodePage& cp = CodePage::get(852);
    // č š ž Č Š Ž in code page 852
    const std::string bytes("\x9F\xE7\xA7\xAC\xE6\xA6", 6);
    EXPECT_EQ(cp.toUtf8(bytes), "čšžČŠŽ");
    bool lossless = false;
    EXPECT_EQ(cp.fromUtf8("čšžČŠŽ", &lossless), bytes);
    EXPECT_TRUE(lossless);
}

TEST(CodePage, Ansi1250HoldsSlovenianLetters)
{
    const CodePage& cp = CodePage::get(1250);
    // The same six letters as above with other bytes: š is 0x9A here and 0xE7 in code page 852.
    const std::string bytes("\xE8\x9A\x9E\xC8\x8A\x8E", 6);
    EXPECT_EQ(cp.toUtf8(bytes), "čšžČŠŽ");
    EXPECT_EQ(cp.fromUtf8("čšžČŠŽ"), bytes);
}

TEST(CodePage, RoundTripsEveryByte)
{
    for (int number : {852, 1250, 437}) {
        const CodePage& cp = CodePage::get(number);
        std::string all;
        // Starts at 0, so the text holds a NUL and has to be converted by its length.
        for (int b = 0; b < 256; ++b) {
            all.push_back(static_cast<char>(b));
        }
        EXPECT_EQ(cp.fromUtf8(cp.toUtf8(all)), all) << number;
    }
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks)
{
    bool lossless = true;
    // € is 0x80 in code page 1250; 中 has no byte there, and its three UTF-8 bytes become one "?".
    // The literal is split because b would be read as a hex digit of the escape.
    EXPECT_EQ(CodePage::get(1250).fromUtf8("a€b中c", &lossless), "a\x80"
                                                                 "b?c");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(CodePage::get(852).fromUtf8(std::string("x\xFFy", 3), &lossless), "x?y");
    EXPECT_FALSE(lossless);
}

TEST(CodePage, ValidatesUtf8)
{
    EXPECT_TRUE(CodePage::isValidUtf8("plain"));
    EXPECT_TRUE(CodePage::isValidUtf8("čšž 𝄞"));
    EXPECT_FALSE(CodePage::isValidUtf8(std::string("\xE8\x9A", 2)));     // 1250 bytes
    EXPECT_FALSE(CodePage::isValidUtf8(std::string("\xC0\xAF", 2)));     // overlong
    EXPECT_FALSE(CodePage::isValidUtf8(std::string("\xED\xA0\x80", 3))); // surrogate
    EXPECT_FALSE(CodePage::isValidUtf8(std::string("abc\xE2\x82", 5)));  // cut short
}

TEST(CodePage, UnknownCodePageThrows)
{
    // The text reaches the operator when install.ini names such a code page.
    try {
        CodePage::get(99999);
        // Without this line a call that returns normally would pass the test.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Kodna stran 99999 v tem sistemu ni na voljo.");
    }
}

TEST(CodePage, AnUnknownSystemCodePageIsRefusedAndTheChoiceInForceStays)
{
    ASSERT_TRUE(CodePage::setSystemCodePages(1250, 852).ok());
    const Status refused = CodePage::setSystemCodePages(1250, 99999);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "Kodna stran 99999 v tem sistemu ni na voljo.");
    EXPECT_EQ(CodePage::ansi().number(), 1250);
    EXPECT_EQ(CodePage::oem().number(), 852);
}
