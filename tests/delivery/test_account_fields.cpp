/*
 * Checks how plain account texts are split into the fields of an FtpAccount and an SmtpAccount.
 * Each test fills an account with marker values, applies one text and compares the fields, so a
 * field that was left alone is told apart from one that was emptied. The FTP text is split at
 * semicolons. The SMTP text is split at U+0001 and ends in two integers, whose conversion can fail
 * after the text fields are already set.
 */
#include "tovo/delivery/AccountData.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct FtpFieldCase
{
    const char* name;
    const char* plain;
    // Written in the struct's order of user, password, host, port, folder, which differs from the
    // order in the text.
    tovo::FtpAccount expected;
};

class FtpAccountText : public testing::TestWithParam<FtpFieldCase>
{
};

TEST_P(FtpAccountText, SplitsAtEverySemicolon)
{
    const FtpFieldCase& c = GetParam();
    tovo::FtpAccount account{"u0", "p0", "h0", "0", "r0"};
    tovo::setFtpAccount(account, QString::fromUtf8(c.plain));
    EXPECT_EQ(account.host, c.expected.host);
    EXPECT_EQ(account.user, c.expected.user);
    EXPECT_EQ(account.password, c.expected.password);
    EXPECT_EQ(account.port, c.expected.port);
    EXPECT_EQ(account.folder, c.expected.folder);
}

// Separators are not merged: "h;;p;21" gives an empty user and keeps p as the password. A missing
// fifth field empties the folder instead of leaving r0.
INSTANTIATE_TEST_SUITE_P(
    Fields, FtpAccountText,
    testing::Values(
        // The text's order is server, user, password, port, root.
        FtpFieldCase{"AllFive",
                     "ftp.host;janez;skrivno;21;prenosi",
                     {"janez", "skrivno", "ftp.host", "21", "prenosi"}},
        FtpFieldCase{"FourFieldsRootEmpty", "h;u;p;2121", {"u", "p", "h", "2121", ""}},
        FtpFieldCase{"TrailingSeparatorChangesNothing", "h;u;p;2121;", {"u", "p", "h", "2121", ""}},
        FtpFieldCase{"TwoSeparatorsInARowEmptyUser", "h;;p;21", {"", "p", "h", "21", ""}},
        FtpFieldCase{
            "FieldsAfterTheFifthIgnored", "h;u;p;21;r;extra;more", {"u", "p", "h", "21", "r"}},
        FtpFieldCase{"EmptyTextEmptiesEveryField", "", {"", "", "", "", ""}},
        FtpFieldCase{"BlanksKept", " h ;u ; p;21 ; r", {"u ", " p", " h ", "21 ", " r"}},
        FtpFieldCase{"NonAsciiKept",
                     "strežnik;uporabnik;geslo€;21;mapa",
                     {"uporabnik", "geslo€", "strežnik", "21", "mapa"}}),
    [](const testing::TestParamInfo<FtpFieldCase>& info) { return std::string(info.param.name); });

struct SmtpFieldCase
{
    const char* name;
    QString plain;
    bool ok;
    tovo::SmtpAccount expected;
};

class SmtpAccountText : public testing::TestWithParam<SmtpFieldCase>
{
};

TEST_P(SmtpAccountText, SplitsAtU0001AndConvertsModeAndVersion)
{
    const SmtpFieldCase& c = GetParam();
    // No row expects 9 from a conversion, so a 9 afterwards means that the number was not set.
    tovo::SmtpAccount account{"u0", "p0", "h0", "0", 9, 9};
    const platform::Status status = tovo::setSmtpAccount(account, c.plain);
    EXPECT_EQ(status.ok(), c.ok);
    EXPECT_EQ(account.host, c.expected.host);
    EXPECT_EQ(account.user, c.expected.user);
    EXPECT_EQ(account.password, c.expected.password);
    EXPECT_EQ(account.port, c.expected.port);
    EXPECT_EQ(account.encryption, c.expected.encryption);
    EXPECT_EQ(account.tlsVersion, c.expected.tlsVersion);
    if (!status.ok()) {
        // The conversion error names what is wrong, never the value of the account.
        EXPECT_NE(status.message().find("ni veljavno celo število"), std::string::npos);
        // Takes effect in the ModeNotANumber row, the failing case whose password is the word
        // searched for.
        EXPECT_EQ(status.message().find("secret"), std::string::npos);
    }
}

// Puts U+0001 between the parts and none after the last, so five parts give a text of exactly five
// fields.
QString fields(std::initializer_list<const char*> parts)
{
    QStringList list;
    for (const char* p : parts)
        list << QString::fromUtf8(p);
    return list.join(QChar(1));
}

// Conversion goes from mode to version and stops at the first failure: "x1" leaves both at 9
// although the version "2" is valid, while a missing version keeps the 1 already set for the mode.
// 4294967296 is 2 to the power of 32, whose low 32 bits are 0, so it must be refused and not cut
// down to fit.
INSTANTIATE_TEST_SUITE_P(
    Fields, SmtpAccountText,
    testing::Values(
        SmtpFieldCase{"AllSix",
                      fields({"smtp.host", "user", "secret", "587", "2", "2"}),
                      true,
                      {"user", "secret", "smtp.host", "587", 2, 2}},
        SmtpFieldCase{"NegativeAndBlankPadded",
                      fields({"h", "u", "p", "25", " -1 ", "+7"}),
                      true,
                      {"u", "p", "h", "25", -1, 7}},
        SmtpFieldCase{"FiveFieldsVersionMissing",
                      fields({"h", "u", "p", "25", "1"}),
                      false,
                      {"u", "p", "h", "25", 1, 9}},
        SmtpFieldCase{"ModeNotANumber",
                      fields({"h", "u", "secret", "25", "x1", "2"}),
                      false,
                      {"u", "secret", "h", "25", 9, 9}},
        SmtpFieldCase{"EmptyTextFourEmptyTextsThenError", QString(), false, {"", "", "", "", 9, 9}},
        SmtpFieldCase{"SemicolonIsNoSeparatorHere",
                      QStringLiteral("h;u;p;25;1;2"),
                      false,
                      {"", "", "h;u;p;25;1;2", "", 9, 9}},
        SmtpFieldCase{"HexIsNotDecimal",
                      fields({"h", "u", "p", "25", "0x1", "2"}),
                      false,
                      {"u", "p", "h", "25", 9, 9}},
        SmtpFieldCase{"TooLargeForThirtyTwoBits",
                      fields({"h", "u", "p", "25", "1", "4294967296"}),
                      false,
                      {"u", "p", "h", "25", 1, 9}}),
    [](const testing::TestParamInfo<SmtpFieldCase>& info) { return std::string(info.param.name); });

} // namespace
