#pragma once
// The e-mail that tells the office of a failed unattended run: what failed, when, on which
// workstation and why, to the office's own addresses (install.ini FailureMailTo), sent over
// SMTP with an account of the maker's web service (FailureSmtpAccountFile, else the
// notification's SmtpAccountFile). It carries nothing of an account.

#include "tovo/delivery/DeliveryOptions.h"

#include <QDateTime>
#include <QString>

namespace tovo {

class InstallSettings;
class RunOperator;

struct FailureFacts
{
    QString dataSet;  // the data set's folder name
    QString computer; // the workstation
    QDateTime started;
    QString outcome; // how the history names the outcome, in Slovenian
    QString failure; // the record's failure text, account data already taken out
    QDateTime now;   // the local date and time of sending
};

enum class FailureMailState
{
    NotAsked, // the installation names no address
    Sent,     // the server accepted the message
    Failed,   // not sent; a warning said why
};

// The subject and the HTML body of the message.
QString failureMailSubject(const FailureFacts& facts);
QString failureMailHtml(const FailureFacts& facts);

// Sends the message when the installation asks for it. Every failure (no account, a server
// that cannot be reached or refuses) is one Slovenian warning on `op` that names no host,
// user or password, and never changes the run's result. The exchange is tried again only
// while the server never answered (as the notification is), so the message never arrives
// twice.
FailureMailState sendFailureMail(const InstallSettings& install, const DeliveryOptions& options,
                                 RunOperator& op, const FailureFacts& facts);

} // namespace tovo
