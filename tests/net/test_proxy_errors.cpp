// How a failure through a proxy is told apart: what the proxy answered to CONNECT, what a
// SOCKS proxy said, and whether the connection that failed was one to the proxy.

#include "tovo/net/CurlEasy.h"
#include "tovo/net/Retry.h"

#include <gtest/gtest.h>

namespace {

using tovo::NetErrorKind;
using tovo::curl::ProxyFacts;

TEST(ProxyErrors, TheProxysAnswerDecidesTheKind)
{
    const struct
    {
        const char* name;
        CURLcode code;
        ProxyFacts proxy;
        NetErrorKind kind;
    } cases[] = {
        {"no proxy, refused", CURLE_COULDNT_CONNECT, {}, NetErrorKind::Connect},
        {"proxy refused", CURLE_COULDNT_CONNECT, {true}, NetErrorKind::ProxyUnreachable},
        {"proxy's name unknown",
         CURLE_COULDNT_RESOLVE_PROXY,
         {true},
         NetErrorKind::ProxyUnreachable},
        {"server's name unknown", CURLE_COULDNT_RESOLVE_HOST, {true}, NetErrorKind::Resolve},
        {"tunnel refused (403)", CURLE_RECV_ERROR, {true, 403}, NetErrorKind::ProxyRefused},
        {"login wanted (407)", CURLE_RECV_ERROR, {true, 407}, NetErrorKind::ProxyLoginDenied},
        {"login refused (401)", CURLE_RECV_ERROR, {true, 401}, NetErrorKind::ProxyLoginDenied},
        {"server unreachable for the proxy (502)",
         CURLE_RECV_ERROR,
         {true, 502},
         NetErrorKind::Connect},
        {"tunnel made, then cut", CURLE_RECV_ERROR, {true, 200}, NetErrorKind::ConnectionLost},
        {"tunnel made, FTP login refused",
         CURLE_LOGIN_DENIED,
         {true, 200},
         NetErrorKind::LoginDenied},
        {"SOCKS login refused",
         CURLE_PROXY,
         {true, 0, CURLPX_USER_REJECTED},
         NetErrorKind::ProxyLoginDenied},
        {"SOCKS wants a login",
         CURLE_PROXY,
         {true, 0, CURLPX_NO_AUTH},
         NetErrorKind::ProxyLoginDenied},
        {"SOCKS not allowed",
         CURLE_PROXY,
         {true, 0, CURLPX_REPLY_NOT_ALLOWED},
         NetErrorKind::ProxyRefused},
        {"SOCKS: server refused",
         CURLE_PROXY,
         {true, 0, CURLPX_REPLY_CONNECTION_REFUSED},
         NetErrorKind::Connect},
        {"SOCKS: name unknown", CURLE_PROXY, {true, 0, CURLPX_RESOLVE_HOST}, NetErrorKind::Resolve},
        {"success", CURLE_OK, {true, 200}, NetErrorKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovo::curl::errorKind(c.code, c.proxy), c.kind);
    }
}

// Besides the proxy's answer: a redirection that may not be followed, and a handshake that
// found no TLS version as new as allowed, each have a kind of their own; the same codes
// without those facts keep theirs.
TEST(TransferErrors, RedirectionsAndOpenSslsWordsDecideTheirKinds)
{
    const struct
    {
        const char* name;
        CURLcode code;
        long redirects;
        const char* errorText;
        NetErrorKind kind;
    } cases[] = {
        {"https redirected to http", CURLE_UNSUPPORTED_PROTOCOL, 1, "",
         NetErrorKind::InsecureRedirect},
        {"a scheme not allowed at all", CURLE_UNSUPPORTED_PROTOCOL, 0, "", NetErrorKind::Setup},
        {"the server's alert", CURLE_SSL_CONNECT_ERROR, 0,
         "error:0A00042E:SSL routines::tlsv1 alert protocol version", NetErrorKind::TlsOutdated},
        {"our refusal of its version", CURLE_SSL_CONNECT_ERROR, 0,
         "error:0A000102:SSL routines::unsupported protocol", NetErrorKind::TlsOutdated},
        {"another handshake failure", CURLE_SSL_CONNECT_ERROR, 0, "handshake failure",
         NetErrorKind::TlsHandshake},
        {"no words at all", CURLE_SSL_CONNECT_ERROR, 0, nullptr, NetErrorKind::TlsHandshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tovo::curl::TransferFacts facts;
        facts.redirects = c.redirects;
        facts.errorText = c.errorText;
        EXPECT_EQ(tovo::curl::errorKind(c.code, facts), c.kind);
    }
}

// A proxy that cannot be reached may come back as a line does; a refused tunnel or login
// stays refused.
TEST(ProxyErrors, OnlyAnUnreachableProxyIsTriedAgain)
{
    EXPECT_TRUE(tovo::mayPass({NetErrorKind::ProxyUnreachable}));
    EXPECT_FALSE(tovo::mayPass({NetErrorKind::ProxyRefused}));
    EXPECT_FALSE(tovo::mayPass({NetErrorKind::ProxyLoginDenied}));
}

} // namespace
