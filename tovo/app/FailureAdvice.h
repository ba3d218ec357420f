#pragma once
// What a failed run tells the person below its fixed message: the cause in one line, what
// to do about it, and whom to call. One mapping from the kind of the failure, used by the
// window's failure box and by the headless run alike.

#include "platform/Status.h"

#include <QString>

namespace tovo {

class InstallSettings;

// The maker of the installation as install.ini names it (MakerName, MakerEmail,
// MakerWebsite); every field may be empty.
struct MakerContact
{
    QString name;
    QString email;
    QString website;
};

MakerContact makerContactOf(const InstallSettings& install);

struct FailureAdvice
{
    QString cause;   // "Vzrok: ..." in one line; empty for a cancelled run
    QString action;  // what the person can do now; empty for a cancelled run
    QString contact; // whom to call when that does not help; empty for a cancelled run
};

// The advice for a failure of `cause`'s kind: a fault of the line or a busy server (Network,
// Busy) is tried again later, a refused login goes to the accounting service, a full disk
// or an unreadable file names what to free or check. A cancelled run gets no advice.
FailureAdvice adviceFor(const platform::Status& cause, const MakerContact& maker);

// The whole text of the failure box: `text`, the failure's own words when they add to it,
// then the cause, the action and the contact, each on a line of its own ("\n").
QString failureText(const QString& text, const platform::Status& cause,
                    const FailureAdvice& advice);

} // namespace tovo
