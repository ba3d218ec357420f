// The recipients of a notification address list, which the accounting service publishes in
// its FTP folder and which therefore may hold anything: only SMTP's mailboxes pass.

#include "tovo/delivery/NotificationAddressFile.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct RecipientCase
{
    const char* name;
    QString text;
    std::optional<QStringList> expected; // nothing: refused
};

void PrintTo(const RecipientCase& c, std::ostream* os)
{
    *os << c.name;
}

class Recipients : public testing::TestWithParam<RecipientCase>
{
};

TEST_P(Recipients, OnlyMailboxesPass)
{
    const RecipientCase& c = GetParam();
    const std::optional<QStringList> recipients = tovo::notificationRecipients(c.text);
    ASSERT_EQ(recipients.has_value(), c.expected.has_value())
        << (recipients ? recipients->join(u'|').toStdString() : std::string("refused"));
    if (c.expected) {
        EXPECT_EQ(*recipients, *c.expected);
    }
}

QString addresses(int count)
{
    QStringList list;
    for (int n = 0; n < count; ++n)
        list << QStringLiteral("prejemnik%1@servis.example").arg(n);
    return list.join(u',');
}

QStringList addressList(int count)
{
    return addresses(count).split(u',');
}

// A mailbox of exactly `length` characters: a local part of 64, the rest a domain of labels.
QString mailboxOfLength(int length)
{
    const int domainLength = length - 65;
    QString domain;
    for (int i = 0; i < domainLength; ++i)
        domain += i % 61 == 60 && i != domainLength - 1 ? u'.' : u'a';
    return QString(64, u'l') + u'@' + domain;
}

INSTANTIATE_TEST_SUITE_P(
    NotificationAddress, Recipients,
    testing::Values(
        RecipientCase{"Plain", "racunovodja@servis.example",
                      QStringList{"racunovodja@servis.example"}},
        RecipientCase{"DotsAndPlus", "a.b+c@servis.example", QStringList{"a.b+c@servis.example"}},
        RecipientCase{"AtextSigns", "o'brien!#$%&*/=?^_`{|}~-@servis.example",
                      QStringList{"o'brien!#$%&*/=?^_`{|}~-@servis.example"}},
        RecipientCase{"QuotedLocalPart", "\"ime priimek\"@servis.example",
                      QStringList{"\"ime priimek\"@servis.example"}},
        RecipientCase{"QuotedLocalPartWithCommaAndAt", "\"a,b@c\\\"d\"@servis.example, e@f.example",
                      QStringList{"\"a,b@c\\\"d\"@servis.example", "e@f.example"}},
        RecipientCase{"Ipv4Literal", "servis@[192.0.2.1]", QStringList{"servis@[192.0.2.1]"}},
        RecipientCase{"Ipv6Literal", "servis@[IPv6:2001:db8::1]",
                      QStringList{"servis@[IPv6:2001:db8::1]"}},
        RecipientCase{"Ipv6WithIpv4Literal", "servis@[IPv6:::ffff:192.0.2.1]",
                      QStringList{"servis@[IPv6:::ffff:192.0.2.1]"}},
        RecipientCase{"Ipv6FullLiteral", "servis@[IPv6:1:2:3:4:5:6:7:8]",
                      QStringList{"servis@[IPv6:1:2:3:4:5:6:7:8]"}},
        RecipientCase{"GeneralLiteral", "servis@[x-tag:abc]", QStringList{"servis@[x-tag:abc]"}},
        RecipientCase{"TwoWithBlanks", " prvi@servis.example ,\tdrugi@servis.example ",
                      QStringList{"prvi@servis.example", "drugi@servis.example"}},
        RecipientCase{"EmptyPartsSkipped", " , ,", QStringList{}},
        RecipientCase{"TenAddresses", addresses(10), addressList(10)},
        RecipientCase{"LongestMailbox", mailboxOfLength(254), QStringList{mailboxOfLength(254)}},
        // Refused: what would add to an SMTP command or a header, or is no mailbox at all.
        RecipientCase{"ParametersAfterTheAddress", "a@servis.example> NOTIFY=SUCCESS,FAILURE",
                      std::nullopt},
        RecipientCase{"AngleBrackets", "<a@servis.example>", std::nullopt},
        RecipientCase{"DisplayName", "Servis <a@servis.example>", std::nullopt},
        RecipientCase{"C1Control", QStringLiteral("a\u0085b@servis.example"), std::nullopt},
        RecipientCase{"LineSeparator", QStringLiteral("a@servis.example\u2028b@servis.example"),
                      std::nullopt},
        RecipientCase{"CarriageReturnLineFeed", "a@servis.example\r\nRCPT TO:<b@servis.example>",
                      std::nullopt},
        RecipientCase{"NullCharacter", QString("a@servis.example") + QChar(0), std::nullopt},
        RecipientCase{"NonAscii", QStringLiteral("računovodja@servis.example"), std::nullopt},
        RecipientCase{"NoAt", "servis.example", std::nullopt},
        RecipientCase{"EmptyLocalPart", "@servis.example", std::nullopt},
        RecipientCase{"EmptyDomain", "a@", std::nullopt},
        RecipientCase{"TwoAts", "a@b@servis.example", std::nullopt},
        RecipientCase{"DoubleDot", "a..b@servis.example", std::nullopt},
        RecipientCase{"LeadingDot", ".a@servis.example", std::nullopt},
        RecipientCase{"HyphenEndsALabel", "a@servis-.example", std::nullopt},
        RecipientCase{"BlankInside", "a b@servis.example", std::nullopt},
        RecipientCase{"UnclosedQuote", "\"ab@servis.example", std::nullopt},
        RecipientCase{"BadIpv4Literal", "a@[192.0.2.256]", std::nullopt},
        RecipientCase{"BadIpv6Literal", "a@[IPv6:2001:db8::g]", std::nullopt},
        RecipientCase{"Ipv6NineGroups", "a@[IPv6:1:2:3:4:5:6:7:8:9]", std::nullopt},
        RecipientCase{"Ipv6TwoGaps", "a@[IPv6:1::2::3]", std::nullopt},
        RecipientCase{"Ipv6GapForOneGroup", "a@[IPv6:1:2:3:4:5:6::7]", std::nullopt},
        RecipientCase{"LocalPartOver64", QString(65, u'l') + "@servis.example", std::nullopt},
        RecipientCase{"MailboxOver254", mailboxOfLength(255), std::nullopt},
        RecipientCase{"ElevenAddresses", addresses(11), std::nullopt},
        RecipientCase{"TextOver1000", QString(1001, u' ') + "a@servis.example", std::nullopt}),
    [](const testing::TestParamInfo<RecipientCase>& info) { return std::string(info.param.name); });

TEST(NotificationAddress, TheLengthCasesHaveTheirLengths)
{
    EXPECT_EQ(mailboxOfLength(254).size(), 254);
    EXPECT_EQ(mailboxOfLength(255).size(), 255);
    EXPECT_TRUE(tovo::isSmtpMailbox(mailboxOfLength(254)));
    EXPECT_FALSE(tovo::isSmtpMailbox(mailboxOfLength(255)));
}

} // namespace
