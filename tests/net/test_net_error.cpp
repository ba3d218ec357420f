// What the clerk reads of a network failure: one Slovenian text for each kind.

#include "tovo/net/NetTypes.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using tovo::NetErrorKind;

// Each text goes into a set, which keeps equal ones only once, so two kinds sharing a text show up
// as a set smaller than the list.
TEST(NetError, EveryKindHasATextOfItsOwn)
{
    // A new kind is checked only once it is added here by hand. The error without a failure is
    // left out because its text must be empty, which the last check covers.
    const NetErrorKind kinds[] = {
        NetErrorKind::Setup,
        NetErrorKind::Resolve,
        NetErrorKind::Connect,
        NetErrorKind::TimedOut,
        NetErrorKind::LoginDenied,
        NetErrorKind::CertificateUntrusted,
        NetErrorKind::TlsHandshake,
        NetErrorKind::TlsUnavailable,
        NetErrorKind::TlsOutdated,
        NetErrorKind::ConnectionLost,
        NetErrorKind::UnexpectedReply,
        NetErrorKind::AccessDenied,
        NetErrorKind::UploadRefused,
        NetErrorKind::CommandRefused,
        NetErrorKind::ReadFailed,
        NetErrorKind::ReplyTooLarge,
        NetErrorKind::HttpError,
        NetErrorKind::Cancelled,
        NetErrorKind::OutOfMemory,
        NetErrorKind::ProxyUnreachable,
        NetErrorKind::ProxyRefused,
        NetErrorKind::ProxyLoginDenied,
        NetErrorKind::InsecureRedirect,
        NetErrorKind::Other,
    };
    QSet<QString> texts;
    for (const NetErrorKind kind : kinds) {
        // Every kind gets the same reply 553 and library code 99, so two texts can differ only
        // through their kind and not merely through a number inside them.
        const QString text = tovo::describeNetError({kind, 553, 99});
        EXPECT_FALSE(text.isEmpty()) << static_cast<int>(kind);
        EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
        texts.insert(text);
    }
    // With 24 kinds listed, two equal texts would leave 23 in the set. The cast matches the signed
    // size of a QSet to the unsigned std::size.
    EXPECT_EQ(texts.size(), static_cast<qsizetype>(std::size(kinds)));
    EXPECT_TRUE(tovo::describeNetError({}).isEmpty());
}

TEST(NetError, RefusalsNameTheServersReplyAndOtherFailuresTheLibrarysCode)
{
    EXPECT_EQ(tovo::describeNetError({NetErrorKind::CommandRefused, 553}),
              QStringLiteral("Strežnik je zavrnil ukaz (odgovor 553)."));
    EXPECT_EQ(tovo::describeNetError({NetErrorKind::HttpError, 404}),
              QStringLiteral("Strežnik je odgovoril z napako 404."));
    // The reply is 0 and the library's code 56, so the 56 in the text can only have come from the
    // third value.
    EXPECT_EQ(tovo::describeNetError({NetErrorKind::Other, 0, 56}),
              QStringLiteral("Napaka omrežne povezave (koda 56)."));
}

TEST(NetError, OnlyARequestWithoutAKindOfFailureIsOk)
{
    EXPECT_TRUE(tovo::NetError{}.ok());
    EXPECT_FALSE(tovo::NetError{}.failed());
    const tovo::NetError refused{NetErrorKind::CommandRefused, 550};
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.failed());

    tovo::NetResult<int> listed{42, {}};
    EXPECT_TRUE(listed.ok());
    // Setting the error alone turns the result into a failure; the value 42 is still there, so
    // callers must ask ok() before using it.
    listed.error = refused;
    EXPECT_TRUE(listed.failed());
    EXPECT_FALSE(listed.ok());
}

TEST(NetError, TheProxysFailuresSayItIsTheProxy)
{
    for (const NetErrorKind kind : {NetErrorKind::ProxyUnreachable, NetErrorKind::ProxyRefused,
                                    NetErrorKind::ProxyLoginDenied}) {
        EXPECT_TRUE(tovo::isProxyFailure(kind));
        EXPECT_TRUE(tovo::describeNetError({kind}).contains(QStringLiteral("(proxy)")));
    }
    // These are the direct counterparts of an unreachable proxy and a refused proxy login, and
    // must not be blamed on the proxy.
    EXPECT_FALSE(tovo::isProxyFailure(NetErrorKind::Connect));
    EXPECT_FALSE(tovo::isProxyFailure(NetErrorKind::LoginDenied));
}

TEST(NetError, OnlyTheHandshakeAndTheCertificateAreTlsFailures)
{
    EXPECT_TRUE(tovo::isTlsFailure(NetErrorKind::CertificateUntrusted));
    EXPECT_TRUE(tovo::isTlsFailure(NetErrorKind::TlsHandshake));
    EXPECT_TRUE(tovo::isTlsFailure(NetErrorKind::TlsOutdated));
    // The name alone does not decide: this kind begins with Tls as well, yet does not count as a
    // TLS failure.
    EXPECT_FALSE(tovo::isTlsFailure(NetErrorKind::TlsUnavailable));
    EXPECT_FALSE(tovo::isTlsFailure(NetErrorKind::Connect));
}

} // namespace
