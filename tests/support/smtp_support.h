#pragma once
// What the SMTP tests share: the aiosmtpd server of tests/servers, and the messages it
// received, read back with Python's email package.

#include "support_servers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable failures: texts and lists of texts as they are.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace smtptest {

// One received message: `mail` as read_mail.py reads it, `envelope` as the server saw it
// (mail_from, rcpt_tos, tls, auth_mechanism, auth_login).
struct ReceivedMail
{
    QJsonObject mail;
    QJsonObject envelope;
};

inline QJsonObject readJson(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// The messages saved in `folder`, in the order they arrived.
inline QList<ReceivedMail> receivedMails(const QString& folder)
{
    QList<ReceivedMail> mails;
    for (int n = 1;; ++n) {
        const QString base = QDir(folder).filePath(QString::number(n));
        if (!QFile::exists(base + QStringLiteral(".eml")))
            break;
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QDir(servertest::serversDir()).filePath(QStringLiteral("read_mail.py")),
                      base + QStringLiteral(".eml")});
        reader.waitForFinished(30000);
        QFile envelope(base + QStringLiteral(".json"));
        envelope.open(QIODevice::ReadOnly);
        mails.append({readJson(reader.readAllStandardOutput()), readJson(envelope.readAll())});
    }
    return mails;
}

// The SMTP server with `options`; the test certificate goes with the TLS options, and every
// message is saved in `folder`.
inline std::unique_ptr<servertest::TestServer>
startSmtp(const QStringList& options, const QString& folder, QString* error = nullptr)
{
    QStringList arguments = options;
    if (options.contains(QStringLiteral("--starttls")) ||
        options.contains(QStringLiteral("--implicit-tls")))
        arguments << QStringLiteral("--cert") << servertest::TestCertificates::get().serverCert
                  << QStringLiteral("--key") << servertest::TestCertificates::get().serverKey;
    arguments << QStringLiteral("--save") << folder;
    return servertest::TestServer::start(QStringLiteral("smtp_server.py"), arguments, error);
}

inline QStringList toStrings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

} // namespace smtptest
