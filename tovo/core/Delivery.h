#pragma once
// The deliveries that a verified archive can go to. The archive step chooses one; the
// assembly of a run gives it the delivery that does the work.

#include "platform/Status.h"

#include <QString>

namespace tovo {

class Delivery
{
public:
    virtual ~Delivery() = default;

    // Uploads the archive into the service folder named by the (scrambled) transfer code
    // under `remoteName`. True only when the stored file was seen in the server's listing.
    // An error the upload does not handle itself comes back as a failed Result; the run
    // then ends through the general error report.
    virtual platform::Result<bool> UploadArchive(const QString& transferCode,
                                                 const QString& archivePath,
                                                 const QString& remoteName) = 0;

    // Notification after a successful upload. A failed Status is an error the notification
    // does not handle itself.
    virtual platform::Status sendmessage(const QString& email) = 0;

    // Hands the archive to the mail client; reports its own failures to the operator.
    // False when the message did not reach the mail client (or the mail helper): no
    // address, the client refused it, or the request for the helper could not be made.
    virtual bool sendmail(const QString& email, const QString& archivePath) = 0;
};

} // namespace tovo
