/*
 * Turns one mail request into a message for the mail client and records a failed hand-over on
 * disk. handOverToMailClient builds the message and sends it; on a non-zero result it closes the
 * caller's log and writes it out through saveErrorFile. The client's refusal is an ordinary result
 * value here: only an error file that cannot be written makes the Result fail.
 */
#include "mailhelper/MailClientHandOver.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <QByteArray>

#include <string>

namespace vrnmail {

QString decodeLineBreaks(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("#13"), QStringLiteral("\r"));
    return result;
}

QString attachmentDisplayName(const QString& path)
{
    // lastIndexOf gives -1 for an absent separator, so a path without one starts at 0 and is kept
    // whole. In "C:\a\b.pdf" the last backslash is at 4 and the name starts at 5; a path that ends
    // in a separator gives an empty name.
    qsizetype last = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
#ifndef Q_OS_WIN
    last = qMax(last, path.lastIndexOf(QLatin1Char('/')));
#endif
    return path.mid(last + 1);
}

platform::MailMessage buildMailMessage(const QString& subject, const QString& text,
                                       const QString& recipient, const QStringList& attachments)
{
    platform::MailMessage message;
    message.subject = subject.toStdString();
    message.text = text.toStdString();
    message.recipient = recipient.toStdString();
    for (const QString& path : attachments) {
        message.attachments.push_back(
            {path.toStdString(), attachmentDisplayName(path).toStdString()});
    }
    return message;
}

platform::Status saveErrorFile(const QStringList& lines, const QString& path)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += QByteArray::fromStdString(platform::CodePage::ansi().fromUtf8(line.toStdString()));
        bytes += "\r\n";
    }
    std::string reason;
    if (const platform::Status written =
            platform::writeFileAtomically(path.toStdString(), bytes.toStdString(), reason);
        !written) {
        // Both values go into one arg call, so a "%2" inside the path is not taken for the place
        // of the reason.
        return platform::Status::of(written.kind(),
                                    QStringLiteral("Datoteke \"%1\" ni mogoče ustvariti: %2.")
                                        .arg(path, QString::fromStdString(reason))
                                        .toStdString())
            .withDetail(written.detail());
    }
    return {};
}

platform::Result<int> handOverToMailClient(const QString& subject, const QString& text,
                                           const QString& recipient, const QStringList& attachments,
                                           QStringList& log, const QString& errorFilePath,
                                           platform::NativeWindow parent)
{
    const platform::MailMessage message = buildMailMessage(subject, text, recipient, attachments);
    const int result = platform::sendViaMailClient(message, parent);
    if (result != 0) {
        // Added before saving, so the caller's log ends with it even when the file cannot be
        // written.
        log.append(QString::fromUtf8(kNotSentLine));
        if (platform::Status saved = saveErrorFile(log, errorFilePath); !saved) {
            return saved;
        }
    }
    return result;
}

} // namespace vrnmail
