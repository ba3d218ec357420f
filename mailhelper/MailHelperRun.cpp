/*
 * Carries one request file from the program's arguments to the mail client and decides whether
 * that file is kept. run checks the argument and leaves the rest to work, which fills the log,
 * picks the error file's folder and hands the message over. The status from work steers the end: a
 * failure is reported, keeps the file and asks for the window, while success deletes the file.
 */
#include "mailhelper/MailHelperRun.h"

#include "mailhelper/MailClientHandOver.h"
#include "mailhelper/MailRequest.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vrnmail {

MailHelperRun::MailHelperRun(ErrorReport reportError) : m_reportError(std::move(reportError)) {}

void MailHelperRun::run(const QStringList& arguments)
{
    if (arguments.size() < 2 || !QFileInfo(arguments.at(1)).isFile()) {
        m_windowMustOpen = false;
        return;
    }
    const QString requestPath = arguments.at(1);
    if (platform::Status status = work(requestPath); !status) {
        m_windowMustOpen = true;
        if (m_reportError) {
            m_reportError(QString::fromStdString(status.message()));
        }
        return;
    }
    // Also reached when the client returned non-zero and the error file was written: work counts
    // that as success.
    QFile::remove(requestPath);
    m_windowMustOpen = false;
}

platform::Status MailHelperRun::work(const QString& requestPath)
{
    const MailRequest request = readMailRequest(requestPath);

    m_log.clear();
    m_log.append(request.recipient);
    m_log.append(request.subject);
    m_log.append(request.text);
    for (const QString& path : request.attachments) {
        m_log.append(path);
    }
    // Set before the steps below that can fail, so there is a log to show when one does.
    m_hasLog = true;

    QString folder = m_programFolder;
    if (folder.isEmpty()) {
        folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/');
    }
    // Settled before the hand-over, so a data folder that cannot be made private ends the run with
    // nothing sent. A folder that does not exist is kept as it is, without this fallback.
    if (platform::folderExists(folder.toStdString()) &&
        !platform::canCreateFilesIn(folder.toStdString())) {
        folder = m_dataFolder.isEmpty()
                     ? QString::fromStdString(platform::userDataRoot()) + QStringLiteral("tovo") +
                           QLatin1Char(platform::kPathSeparator)
                     : m_dataFolder;
        // The log names the clerk's attachments: it goes only to a folder that is his alone.
        if (const platform::Status own = platform::makePrivateFolder(folder.toStdString()); !own)
            return own;
    }
    const platform::NativeWindow parent = m_parentWindow ? m_parentWindow() : nullptr;
    // handOverToMailClient closes the log with its not-sent line.
    const platform::Result<int> sent =
        handOverToMailClient(request.subject, request.text, request.recipient, request.attachments,
                             m_log, folder + "VrnMail.err", parent);
    return sent.ok() ? platform::Status() : sent.status();
}

} // namespace vrnmail
