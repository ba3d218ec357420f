#pragma once
// One run of the mail helper, without a window: it reads the request file named by the
// arguments, keeps the log (the lines the window shows and the error file holds), hands the
// message to the mail client and deletes the request file. Qt Core only; the window shows
// the log when an error stops the work.

#include "platform/MailClient.h"
#include "platform/Status.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vrnmail {

class MailHelperRun final
{
public:
    // Tells the user of an error that stops the work.
    using ErrorReport = std::function<void(const QString& text)>;
    // The window that the mail client's dialogs belong to; asked for only when a message is
    // handed over.
    using ParentWindow = std::function<platform::NativeWindow()>;

    explicit MailHelperRun(ErrorReport reportError);

    // The folder of the error file, with a trailing separator; the program's folder unless
    // set.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    // Where the error file goes when the program's folder exists but takes no new files
    // (installed under "Program Files"), with a trailing separator: the transfer program's
    // data folder of this user (platform::userDataRoot() + "tovo"), unless set. The folder is
    // made for the user alone; one that is a link or open to others stops the hand-over.
    void setDataFolder(const QString& folder) { m_dataFolder = folder; }
    // No parent window unless set.
    void setParentWindow(ParentWindow parent) { m_parentWindow = std::move(parent); }

    // All the work of one run, given the program's arguments (argument 0 is the program,
    // argument 1 the request file). Without a request file there is nothing to do and
    // nothing to tell. When the work stops at an error, the error is reported and the
    // request file stays, so that the user sees what was to be sent.
    void run(const QStringList& arguments);

    // Whether the window is to open: only when an error stopped the work.
    bool windowMustOpen() const { return m_windowMustOpen; }
    // Whether a request was worked on; only then is there a log to show.
    bool hasLog() const { return m_hasLog; }
    // The log as saved to the error file: recipient, subject, text, the attachments, and the
    // closing not-sent line when the mail client did not take the message.
    const QStringList& log() const { return m_log; }

private:
    platform::Status work(const QString& requestPath);

    ErrorReport m_reportError;
    ParentWindow m_parentWindow;
    QString m_programFolder;
    QString m_dataFolder;
    QStringList m_log;
    bool m_hasLog = false;
    bool m_windowMustOpen = false;
};

} // namespace vrnmail
