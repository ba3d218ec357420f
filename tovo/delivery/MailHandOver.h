#pragma once
// Hands a message to the workstation's mail client, where the operator checks and sends
// it: directly, or through the mail helper VrnMail in a process of its own when the
// installation asks for it (VRN_EXTMAIL=D).

#include <QString>

namespace tovo {

class RunOperator;

class MailHandOver
{
public:
    // `helperPath` is the full path of the VrnMail executable; it is used only when
    // `useMailHelper` is true and a file exists there. `parentWindow` is the native handle
    // of the window that owns the mail client's dialogs (null without a window).
    MailHandOver(RunOperator& runOperator, bool useMailHelper, QString helperPath,
                 void* parentWindow = nullptr);

    // Mails the archive to `email` with the subject "Podatki od " + `dataSetName`. A blank
    // address is reported to the operator and nothing is sent. True when the message
    // reached the mail client or the helper was started on it; the run shows its success
    // message either way.
    bool mailArchive(const QString& email, const QString& archivePath, const QString& dataSetName);

    // 0 when the mail client took the message or the helper was used, else non-zero (after
    // "E-mail ni bil poslan." was shown). Any of the texts may be empty; an empty
    // attachment path means no attachment.
    int sendToMailClient(const QString& subject, const QString& text, const QString& attachmentPath,
                         const QString& recipient);

    // Writes a mail request file into a fresh temporary file, runs the helper on it, waits
    // for it without a time limit and deletes the file in every case. False when the
    // request could not be written or the helper could not be started; what the helper
    // does with the message it reports itself.
    bool sendThroughMailHelper(const QString& subject, const QString& text,
                               const QString& attachmentPath, const QString& recipient);

    // True when the mail helper is asked for and is there.
    bool helperInUse() const;

private:
    RunOperator& m_operator;
    bool m_useMailHelper;
    QString m_helperPath;
    void* m_parentWindow;
};

// Every carriage return becomes the three characters "#13"; everything else, line feeds
// included, stays as it is. The mail helper turns them back.
QString encodeLineBreaks(const QString& text);

// True when the address is empty or blanks only once converted to the 8-bit code page, as
// the mail hand-over and the notification check it.
bool isBlankAddress(const QString& address);

} // namespace tovo
