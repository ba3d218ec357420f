#pragma once
// The service folder on the FTP server as one connection sees it: where it lies, and the
// files it holds now, from the typed listing (MLSD) or, on a server without MLST, from the
// name list (NLST) and SIZE.

#include "tovo/delivery/RemoteSize.h"
#include "tovo/net/FtpSession.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tovo {

// Where the archive goes: the service folder, in the account's root or in the login folder
// when the account names no root.
struct ServiceFolderPath
{
    QString name;       // the service folder's own name
    QStringList parent; // the folder that holds it
    QStringList path;   // parent + the service folder

    static ServiceFolderPath in(const QString& root, const QString& name);
};

class ServiceFolder
{
public:
    ServiceFolder(FtpSession& ftp, const ServiceFolderPath& where, bool typedListings);

    // Reads the folder's entries anew.
    NetError look();

    // After look(): whether the folder holds a file of this name.
    bool has(const QString& name) const;

    // After look(): the file's size, from the listing, or by SIZE. A server that cannot give
    // a size (SIZE refused) shows the file by its name alone; a fault of SIZE that may pass
    // fails.
    NetResult<RemoteSize> sizeOf(const QString& name);

private:
    FtpSession& m_ftp;
    const ServiceFolderPath& m_where;
    bool m_typedListings;
    std::vector<RemoteEntry> m_entries; // with MLST
    QStringList m_names;                // without
};

} // namespace tovo
