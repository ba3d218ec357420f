// The libcurl that the programs link has every protocol that a run delivers or notifies by,
// SFTP through libssh2 and TLS through OpenSSL. Linked as the programs link it, so that on
// Windows a library missing from the static link fails the build of this test as well.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::StartsWith;

TEST(CurlProtocols, EveryProtocolOfDeliveryAndNotificationIsBuiltIn)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->protocols, nullptr);
    std::vector<std::string> builtIn;
    for (const char* const* name = info->protocols; *name != nullptr; ++name)
        builtIn.emplace_back(*name);
    for (const char* wanted : {"ftp", "sftp", "smtp", "smtps"})
        EXPECT_THAT(builtIn, Contains(wanted)) << wanted;
}

TEST(CurlProtocols, SshIsLibssh2AndTlsIsOpenSsl)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->libssh_version, nullptr);
    EXPECT_THAT(info->libssh_version, StartsWith("libssh2/"));
    EXPECT_NE(info->features & CURL_VERSION_SSL, 0);
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_THAT(info->ssl_version, StartsWith("OpenSSL/"));
}

} // namespace
