#pragma once
// The service folder on the FTP server as one connection sees it: where it lies, and the
// files it holds now, from the typed listing (MLSD) or, on a server without MLST, from the
// name list (NLST) and SIZE; on a server that gives no name list of the folder (an empty
// folder on some, NLST without a name on others), from SIZE of each file the upload needs.

#include "tovo/delivery/RemoteSize.h"
#include "tovo/net/FtpSession.h"

#include <QString>
#include <QStringList>

#include <optional>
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
    // `needed`: the files asked for by SIZE where the server gives no name list.
    ServiceFolder(RemoteFolderSession& ftp, const ServiceFolderPath& where, bool typedListings,
                  QStringList needed = {});

    // Reads the folder's entries anew.
    NetError look();

    // After a failed look(): the server gives neither a name list of the folder nor the size
    // of a file, so nothing can tell what the folder holds.
    bool unreadable() const { return m_unreadable; }

    // After look(): whether the folder holds a file of this name.
    bool has(const QString& name) const;

    // After look(): the file's size, from the listing, or by SIZE. A server that cannot give
    // a size (SIZE refused) shows the file by its name alone; a fault of SIZE that may pass
    // fails.
    NetResult<RemoteSize> sizeOf(const QString& name);

private:
    NetError askSizes();

    RemoteFolderSession& m_ftp;
    const ServiceFolderPath& m_where;
    bool m_typedListings;
    QStringList m_needed;
    std::vector<RemoteEntry> m_entries; // with MLST
    QStringList m_names;                // without
    // Without a name list: the needed files the server has, with their sizes where given.
    std::optional<std::vector<RemoteEntry>> m_sized;
    bool m_unreadable = false;
};

} // namespace tovo
