#pragma once
// A mail client that records what it is given, registered as the user's mailto handler in
// a temporary XDG configuration, so that tests drive the real xdg-email: it finds the
// handler through `xdg-mime`, builds the mailto URI and starts the recorder with it.
// Header-only so that the tests of the transfer program and of VrnMail share it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <optional>

namespace mailtest {

// One message as the mail client received it, decoded from its mailto URI.
struct RecordedMail
{
    QString uri;
    QString recipient; // the address part of the URI
    QString subject;
    QString body;
    QStringList to;          // recipients given as "to=" parameters
    QStringList attachments; // "attach=" parameters, in order
};

inline QString percentDecoded(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

inline RecordedMail parseMailto(const QString& uri)
{
    RecordedMail mail;
    mail.uri = uri;
    QString rest = uri.mid(QStringLiteral("mailto:").size());
    const qsizetype question = rest.indexOf(u'?');
    mail.recipient = percentDecoded(rest.left(question));
    if (question < 0) {
        return mail;
    }
    for (const QString& pair : rest.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = pair.left(eq);
        const QString value = percentDecoded(pair.mid(eq + 1));
        if (key == QLatin1String("subject")) {
            mail.subject = value;
        } else if (key == QLatin1String("body")) {
            mail.body = value;
        } else if (key == QLatin1String("attach")) {
            mail.attachments.append(value);
        } else if (key == QLatin1String("to")) {
            mail.to.append(value);
        }
    }
    return mail;
}

class RecordingMailClient
{
public:
    RecordingMailClient()
    {
        if (!m_dir.isValid() || m_dir.path().contains(u' ')) {
            m_error = QStringLiteral("no temporary folder without blanks");
            return;
        }
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        const QString apps = m_dir.filePath(QStringLiteral("data/applications"));
        QDir().mkpath(bin);
        QDir().mkpath(apps);
        QDir().mkpath(m_dir.filePath(QStringLiteral("config")));

        // The recorder appends the URI it gets and ends with the code kept in a file, so a
        // test can make the client refuse the message.
        m_script = bin + QStringLiteral("/recording-mail-client");
        writeFile(m_script, QStringLiteral("#!/bin/sh\n"
                                           "printf '%s\\n' \"$1\" >> '%1'\n"
                                           "code=0\n"
                                           "[ -f '%2' ] && code=$(cat '%2')\n"
                                           "exit $code\n")
                                .arg(recordPath(), exitCodePath())
                                .toUtf8());
        QFile::setPermissions(m_script, QFile::permissions(m_script) | QFile::ExeOwner);
        writeFile(apps + QStringLiteral("/tovotest-recorder.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\n"
                                 "Exec=%1 %u\nMimeType=x-scheme-handler/mailto;\n")
                      .arg(m_script)
                      .toUtf8());

        // Only this configuration counts: no desktop-specific opener, no other handler,
        // no browser, no session bus. A display must be named: without one xdg-open does
        // not look for scheme handlers at all.
        setEnv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        setEnv("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("config")));
        setEnv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        setEnv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("data")));
        setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
        setEnv("DE", std::nullopt);
        setEnv("DESKTOP_SESSION", std::nullopt);
        setEnv("KDE_FULL_SESSION", std::nullopt);
        setEnv("GNOME_DESKTOP_SESSION_ID", std::nullopt);
        setEnv("MATE_DESKTOP_SESSION_ID", std::nullopt);
        setEnv("LXQT_SESSION_CONFIG", std::nullopt);
        setEnv("MAILER", std::nullopt);
        setEnv("WAYLAND_DISPLAY", std::nullopt);
        setEnv("DISPLAY", QStringLiteral(":97"));
        setEnv("BROWSER", QStringLiteral("false"));
        setEnv("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/bus"));

        QProcess mime;
        mime.start(QStringLiteral("xdg-mime"),
                   {QStringLiteral("default"), QStringLiteral("tovotest-recorder.desktop"),
                    QStringLiteral("x-scheme-handler/mailto")});
        if (!mime.waitForFinished(60000) || mime.exitCode() != 0) {
            m_error = QStringLiteral("xdg-mime default failed: ") +
                      QString::fromLocal8Bit(mime.readAllStandardError());
        }
    }

    ~RecordingMailClient()
    {
        for (const auto& [name, value] : m_savedEnv) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }

    RecordingMailClient(const RecordingMailClient&) = delete;
    RecordingMailClient& operator=(const RecordingMailClient&) = delete;

    // Empty when the client is registered; otherwise why not.
    const QString& error() const { return m_error; }

    // The exit code of the client from now on; non-zero means the message was not taken.
    void setExitCode(int code) { writeFile(exitCodePath(), QByteArray::number(code)); }

    // Every message received so far, in order.
    QList<RecordedMail> received() const
    {
        QList<RecordedMail> mails;
        QFile file(recordPath());
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    mails.append(parseMailto(QString::fromUtf8(line)));
                }
            }
        }
        return mails;
    }

private:
    QString recordPath() const { return m_dir.filePath(QStringLiteral("received.txt")); }
    QString exitCodePath() const { return m_dir.filePath(QStringLiteral("exit-code")); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
        }
    }

    void setEnv(const char* name, const std::optional<QString>& value)
    {
        if (!m_savedEnv.count(name)) {
            m_savedEnv[name] = qEnvironmentVariableIsSet(name)
                                   ? std::optional<QByteArray>(qgetenv(name))
                                   : std::nullopt;
        }
        if (value) {
            qputenv(name, value->toUtf8());
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir m_dir;
    QString m_script;
    QString m_error;
    std::map<std::string, std::optional<QByteArray>> m_savedEnv;
};

} // namespace mailtest
