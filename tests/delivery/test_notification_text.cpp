// The pieces of the notification e-mail that need no server: the time separator, the header
// encoding and folding, the recipient list, and how a failed exchange is told.

#include "tovo/delivery/MailHeaders.h"
#include "tovo/delivery/NotificationText.h"
#include "tovo/delivery/SmtpNotification.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

TEST(NotificationText, TimeSeparatorComesFromTheTimeFormat)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HH:mm:ss", ":"},  {"H.mm.ss", "."}, {"h:mm:ss AP", ":"}, {"hh-mm-ss", "-"},
        {"HH 'h' mm", ":"}, {"HHmmss", ":"},  {"", ":"},           {"AP h:mm", ":"},
    };
    for (const auto& [format, separator] : cases)
        EXPECT_EQ(tovo::timeSeparatorOf(QString::fromUtf8(format)), QString::fromUtf8(separator))
            << format;
}

// The text of a header value as a mail reader gets it back: plain, or encoded words.
QString decodeHeaderValue(const QByteArray& value, bool* wellFormed)
{
    *wellFormed = true;
    if (!value.startsWith("=?"))
        return QString::fromLatin1(value);
    QString text;
    for (const QByteArray& word : value.split('\n')) {
        QByteArray w = word.trimmed();
        if (!w.startsWith("=?UTF-8?B?") || !w.endsWith("?=") || w.size() > 75) {
            *wellFormed = false;
            return {};
        }
        w = w.mid(10, w.size() - 12);
        // Every word must decode on its own: no character may be split between two.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text += decoder.decode(QByteArray::fromBase64(w));
        *wellFormed = *wellFormed && !decoder.hasError();
    }
    return text;
}

TEST(MailHeaders, ValuesAreKeptOrEncodedSoThatTheyDecodeExactly)
{
    const QString cases[] = {
        QStringLiteral("Podatki stranke ACME, izdani do 31.12.2025"),
        QStringLiteral("Podatki stranke Kovač in Šuštar d.o.o., izdani do 31.12.2025"),
        QStringLiteral("Looks like =?UTF-8?B?QQ==?= but is not"),
        QString(200, u'ž'),
        QStringLiteral("€ and 𝄞 ") + QString(30, u'x') + QStringLiteral("😀😀😀😀😀😀😀😀😀😀"),
        QString(120, u'a'),
    };
    for (const QString& value : cases) {
        const QByteArray header = tovo::unstructuredHeader("Subject", value);
        ASSERT_TRUE(header.startsWith("Subject: "));
        for (const QByteArray& line : header.split('\n'))
            EXPECT_LE(line.size(), 78) << header.constData();
        EXPECT_EQ(header.contains("=?"), value != cases[0]) << header.constData();
        bool wellFormed = false;
        EXPECT_EQ(decodeHeaderValue(header.mid(9), &wellFormed), value) << header.constData();
        EXPECT_TRUE(wellFormed) << header.constData();
    }
}

TEST(MailHeaders, LineBreaksAreRecognisedAndRecipientsSplitAtCommas)
{
    EXPECT_TRUE(tovo::hasLineBreak(QStringLiteral("a\rb")));
    EXPECT_TRUE(tovo::hasLineBreak(QStringLiteral("a\nb")));
    EXPECT_TRUE(tovo::hasLineBreak(QString(QChar(0))));
    EXPECT_FALSE(tovo::hasLineBreak(QStringLiteral("Kovač\t d.o.o.")));
    EXPECT_EQ(tovo::splitRecipients(QStringLiteral(" a@b.si ,, c@d.si,")),
              QStringList({"a@b.si", "c@d.si"}));
    EXPECT_TRUE(tovo::splitRecipients(QStringLiteral(" , ")).isEmpty());
    EXPECT_EQ(tovo::mailboxHeader("From", QString(), QStringLiteral("x@y.si")),
              QByteArray("From: x@y.si"));
}

TEST(SmtpPort, StandardPortsFollowTheEncryptionMode)
{
    struct Case
    {
        qint32 mode, port, expected;
    };
    const Case cases[] = {{1, 25, 465},  {1, 587, 587}, {2, 465, 25}, {3, 465, 25},
                          {3, 587, 587}, {0, 465, 465}, {4, 25, 25},  {0, 25, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(tovo::smtpPort(c.mode, c.port), c.expected) << c.mode << " " << c.port;
}

TEST(SmtpFailure, BeforeAnyReplyItIsAConnectionFailureAfterItTheTextAlone)
{
    struct Case
    {
        tovo::NetErrorKind kind;
        long reply;
        const char* lastCommand;
        const char* expected;
    };
    const Case cases[] = {
        {tovo::NetErrorKind::Resolve, 0, "",
         "Napaka naslova Napaka pri dostopu do SMTP strežnika : Imena strežnika ni mogoče "
         "razrešiti."},
        {tovo::NetErrorKind::Connect, 0, "",
         "Napaka povezave Napaka pri dostopu do SMTP strežnika : Povezave s strežnikom ni mogoče "
         "vzpostaviti."},
        {tovo::NetErrorKind::TlsHandshake, 0, "",
         "Napaka TLS Napaka pri dostopu do SMTP strežnika : Varne povezave (TLS) s strežnikom ni "
         "mogoče vzpostaviti."},
        {tovo::NetErrorKind::TlsHandshake, 220, "STARTTLS",
         "Varne povezave (TLS) s strežnikom ni mogoče vzpostaviti."},
        {tovo::NetErrorKind::ConnectionLost, 553, "MAIL",
         "Strežnik je zavrnil pošiljatelja sporočila (odgovor 553)."},
        {tovo::NetErrorKind::ConnectionLost, 554, "DATA",
         "Strežnik je zavrnil sporočilo (odgovor 554)."},
        {tovo::NetErrorKind::UnexpectedReply, 552, "DATA",
         "Strežnik je zavrnil sporočilo (odgovor 552)."},
        {tovo::NetErrorKind::TimedOut, 250, "DATA", "Strežnik se ni odzval v predpisanem času."},
        {tovo::NetErrorKind::LoginDenied, 535, "AUTH",
         "Strežnik je zavrnil prijavo (uporabniško ime ali geslo)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tovo::smtpFailureMessage(tovo::describeSmtpFailure(
                      tovo::NetError{c.kind, c.reply}, QString::fromLatin1(c.lastCommand))),
                  QString::fromUtf8(c.expected))
            << static_cast<int>(c.kind) << " " << c.reply;
}

} // namespace
