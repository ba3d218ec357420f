#include "tovo/delivery/MailHandOver.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/MailClient.h"
#include "platform/Text.h"
#include "tovo/core/RunOperator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace tovo {

namespace {

const QString kNotSent = QStringLiteral("E-mail ni bil poslan.");

// Writes the request in the order the helper's format gives. False when a key could not
// be written.
bool writeMailRequest(const QString& path, const QString& subject, const QString& text,
                      const QString& attachmentPath, const QString& recipient)
{
    platform::IniFile ini(path.toStdString());
    const auto write = [&ini](const char* key, const QString& value) {
        return ini.writeString("setup", key, value.toStdString()).ok();
    };
    const bool attach = QFileInfo(attachmentPath).isFile();
    return write("prejemnik", recipient) && write("predmet", subject) &&
           write("sporocilo", encodeLineBreaks(text)) &&
           write("steviloprilog", attach ? QStringLiteral("1") : QStringLiteral("0")) &&
           (!attach || write("priloga1", attachmentPath));
}

} // namespace

QString encodeLineBreaks(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('\r'), QStringLiteral("#13"));
    return result;
}

bool isBlankAddress(const QString& address)
{
    const std::string bytes = platform::CodePage::ansi().fromUtf8(address.toStdString());
    return platform::trimBlanks(bytes).empty();
}

MailHandOver::MailHandOver(RunOperator& runOperator, bool useMailHelper, QString helperPath,
                           void* parentWindow)
    : m_operator(runOperator), m_useMailHelper(useMailHelper), m_helperPath(std::move(helperPath)),
      m_parentWindow(parentWindow)
{
}

bool MailHandOver::mailArchive(const QString& email, const QString& archivePath,
                               const QString& dataSetName)
{
    if (isBlankAddress(email)) {
        m_operator.showMessage(
            QStringLiteral("Elektronski naslov za pošiljanje podatkov ni podan."));
        return false;
    }
    const QString subject = QStringLiteral("Podatki od ") + dataSetName;
    if (helperInUse()) {
        return sendThroughMailHelper(subject, QString(), archivePath, email);
    }
    return sendToMailClient(subject, QString(), archivePath, email) == 0;
}

bool MailHandOver::helperInUse() const
{
    return m_useMailHelper && QFileInfo(m_helperPath).isFile();
}

int MailHandOver::sendToMailClient(const QString& subject, const QString& text,
                                   const QString& attachmentPath, const QString& recipient)
{
    if (helperInUse()) {
        sendThroughMailHelper(subject, text, attachmentPath, recipient);
        return 0;
    }
    platform::MailMessage message;
    message.subject = subject.toStdString();
    message.text = text.toStdString();
    message.recipient = recipient.toStdString();
    if (!attachmentPath.isEmpty()) {
        // No display name: the mail client takes the name from the path.
        message.attachments.push_back({attachmentPath.toStdString(), std::nullopt});
    }
    const int result = platform::sendViaMailClient(message, m_parentWindow);
    if (result != 0) {
        m_operator.showMessage(kNotSent);
    }
    return result;
}

bool MailHandOver::sendThroughMailHelper(const QString& subject, const QString& text,
                                         const QString& attachmentPath, const QString& recipient)
{
    // Qt names no folder when the user's temporary folder does not exist; the request
    // must then not land in the current or the root folder.
    const QString tempFolder = QDir::tempPath();
    QTemporaryFile file(tempFolder + QStringLiteral("/XXXXXX.tmp"));
    // The helper deletes the request itself; this side deletes it again below, whatever
    // happened, so the file must outlive the QTemporaryFile object's own clean-up rules.
    file.setAutoRemove(false);
    if (tempFolder.isEmpty() || !file.open()) {
        // Without a request file the helper cannot be asked; the operator must know that
        // the archive did not reach the mail client.
        m_operator.showMessage(kNotSent);
        return false;
    }
    const QString path = file.fileName();
    file.close();

    bool started = false;
    if (writeMailRequest(path, subject, text, attachmentPath, recipient)) {
        // An argument list: the helper receives the whole request path as its one argument,
        // blanks and all, and nothing in it reaches a shell.
        QProcess helper;
        helper.setProgram(m_helperPath);
        helper.setArguments({QDir::toNativeSeparators(path)});
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start();
        started = helper.waitForStarted(-1);
        if (started) {
            // The helper waits for the operator in the mail client's dialog; so does this.
            helper.waitForFinished(-1);
        } else {
            m_operator.showMessage(kNotSent);
        }
    } else {
        m_operator.showMessage(kNotSent);
    }
    QFile::remove(path);
    return started;
}

} // namespace tovo
