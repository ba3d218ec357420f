/*
 * Keeps a snapshot of one FTP folder and answers from it whether a file is there and how large it
 * is. look() fills either the typed entries or the plain names, depending on the flag given at
 * construction, and has() and sizeOf() read that same one, so look() must come first. Only
 * sizeOf() without typed listings asks the server again.
 */
#include "tovo/delivery/ServiceFolder.h"

#include "tovo/net/Retry.h"

namespace tovo {

ServiceFolderPath ServiceFolderPath::in(const QString& root, const QString& name)
{
    ServiceFolderPath where;
    where.name = name;
    where.parent = root.isEmpty() ? QStringList() : QStringList{root};
    where.path = where.parent + QStringList{name};
    return where;
}

// Session and path are held by reference, so both must outlive this object.
ServiceFolder::ServiceFolder(FtpSession& ftp, const ServiceFolderPath& where, bool typedListings)
    : m_ftp(ftp), m_where(where), m_typedListings(typedListings)
{
}

NetError ServiceFolder::look()
{
    if (m_typedListings) {
        NetResult<std::vector<RemoteEntry>> listed = m_ftp.list(m_where.path);
        // A failed listing leaves the earlier snapshot in place, so check the error before relying
        // on has().
        if (listed.ok())
            m_entries = std::move(listed.value);
        return listed.error;
    }
    NetResult<QStringList> named = m_ftp.names(m_where.path);
    if (named.ok())
        m_names = std::move(named.value);
    return named.error;
}

bool ServiceFolder::has(const QString& name) const
{
    // A name list carries no types, so there any entry with exactly this name counts.
    return m_typedListings ? findEntry(m_entries, name, "file") != nullptr : m_names.contains(name);
}

NetResult<RemoteSize> ServiceFolder::sizeOf(const QString& name)
{
    NetResult<RemoteSize> size;
    if (m_typedListings) {
        const RemoteEntry* entry = findEntry(m_entries, name, "file");
        size.value = !entry        ? RemoteSize::absent(NameSeenBy::Listing)
                     : entry->size ? RemoteSize::of(*entry->size, NameSeenBy::Listing)
                                   : RemoteSize::withoutSize(NameSeenBy::Listing);
        return size;
    }
    if (!has(name)) {
        size.value = RemoteSize::absent(NameSeenBy::NameList);
        return size;
    }
    const NetResult<std::optional<qint64>> asked = m_ftp.size(m_where.path, name);
    if (asked.ok() && asked.value) {
        size.value = RemoteSize::of(*asked.value, NameSeenBy::Size);
        return size;
    }
    // Returned as an error, since a passing fault says nothing about the file; the value then
    // still reads as absent and must not be used.
    if (asked.failed() && mayPass(asked.error)) {
        size.error = asked.error;
        return size;
    }
    // A server without SIZE: the name in the list is all there is.
    size.value = RemoteSize::withoutSize(NameSeenBy::NameList);
    return size;
}

} // namespace tovo
