// The numbers of an account's plain text: the port, a decimal integer from 1 to 65535.

#include "tovo/core/AccountText.h"

#include <gtest/gtest.h>

namespace {

const QString kWhat = QStringLiteral("Številka vrat strežnika FTP");

TEST(AccountPort, ADecimalIntegerWithBlanksAndASignWithinTheRange)
{
    const struct
    {
        const char* text;
        int port;
    } cases[] = {{"21", 21}, {" 2121 ", 2121}, {"+990", 990}, {"1", 1}, {"65535", 65535}};
    for (const auto& c : cases) {
        const platform::Result<int> port = tovo::parsePort(QString::fromLatin1(c.text), kWhat);
        ASSERT_TRUE(port.ok()) << c.text << ": " << port.status().message();
        EXPECT_EQ(*port, c.port) << c.text;
    }
}

TEST(AccountPort, NoIntegerOrOneOutsideTheRangeNamesWhatAndNeverTheValue)
{
    for (const char* text : {"", " ", "21a", "0x15", "2 1"}) {
        const platform::Result<int> port = tovo::parsePort(QString::fromLatin1(text), kWhat);
        ASSERT_FALSE(port.ok()) << text;
        EXPECT_EQ(QString::fromStdString(port.status().message()),
                  kWhat + QStringLiteral(" ni veljavno celo število."));
    }
    for (const char* text : {"0", "-21", "65536", "70000"}) {
        const platform::Result<int> port = tovo::parsePort(QString::fromLatin1(text), kWhat);
        ASSERT_FALSE(port.ok()) << text;
        EXPECT_EQ(QString::fromStdString(port.status().message()),
                  kWhat + QStringLiteral(" ni veljavna."));
    }
}

} // namespace
