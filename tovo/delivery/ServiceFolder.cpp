/*
 * Answers whether a folder on the server holds a file and how large it is, from what the last
 * look() stored. look() fills typed entries, plain names or, when the name list is refused for
 * good, entries gathered by SIZE. has() and sizeOf() read whichever of these is in force, so
 * look() has to succeed first. With plain names, sizeOf() still asks the server about a file in
 * the list; otherwise it answers from memory.
 */
#include "tovo/delivery/ServiceFolder.h"

#include "tovo/net/Retry.h"

namespace tovo {

// The root is not split: "a/b" with name "x" gives the path {"a/b", "x"}, an empty root just
// {"x"}.
ServiceFolderPath ServiceFolderPath::in(const QString& root, const QString& name)
{
    ServiceFolderPath where;
    where.name = name;
    where.parent = root.isEmpty() ? QStringList() : QStringList{root};
    where.path = where.parent + QStringList{name};
    return where;
}

namespace {

constexpr long kNoSuchFile = 550;

} // namespace

// Keeps references to `ftp` and `where`, so both must outlive this object.
ServiceFolder::ServiceFolder(RemoteFolderSession& ftp, const ServiceFolderPath& where,
                             bool typedListings, QStringList needed)
    : m_ftp(ftp), m_where(where), m_typedListings(typedListings), m_needed(std::move(needed))
{
}

// Each needed file by SIZE: 213 and its size, 550 where there is no such file. A server that
// understands no SIZE either leaves nothing to go by.
NetError ServiceFolder::askSizes()
{
    std::vector<RemoteEntry> sized;
    for (const QString& name : m_needed) {
        const NetResult<std::optional<qint64>> asked = m_ftp.size(m_where.path, name);
        // Tested before the 550 case, so a fault that may pass ends the look instead of counting
        // as an absent file.
        if (asked.failed() && mayPass(asked.error))
            return asked.error;
        if (asked.failed() && asked.error.reply == kNoSuchFile)
            continue;
        if (asked.failed() || !asked.value) {
            m_unreadable = true;
            return asked.failed() ? asked.error : NetError{NetErrorKind::UnexpectedReply};
        }
        sized.push_back(RemoteEntry{name, QStringLiteral("file"), asked.value});
    }
    // Stored only after the whole round, so one that broke off never passes for a complete answer.
    m_sized = std::move(sized);
    return {};
}

NetError ServiceFolder::look()
{
    if (m_typedListings) {
        NetResult<std::vector<RemoteEntry>> listed = m_ftp.list(m_where.path);
        if (listed.ok())
            m_entries = std::move(listed.value);
        return listed.error;
    }
    // Left in place, an earlier m_sized would take precedence over the new names in has() and
    // sizeOf().
    m_sized.reset();
    m_unreadable = false;
    NetResult<QStringList> named = m_ftp.names(m_where.path);
    if (named.ok())
        m_names = std::move(named.value);
    else if (named.error.kind == NetErrorKind::CommandRefused && !mayPass(named.error))
        return askSizes();
    return named.error;
}

bool ServiceFolder::has(const QString& name) const
{
    if (m_sized)
        return findEntry(*m_sized, name, "file") != nullptr;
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
    if (m_sized) {
        const RemoteEntry* entry = findEntry(*m_sized, name, "file");
        // askSizes() keeps no entry without a size, so absent here means the server answered 550
        // or the name was not among the needed ones.
        size.value = entry && entry->size ? RemoteSize::of(*entry->size, NameSeenBy::Size)
                                          : RemoteSize::absent(NameSeenBy::Size);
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
    if (asked.failed() && mayPass(asked.error)) {
        size.error = asked.error;
        return size;
    }
    // A server without SIZE: the name in the list is all there is.
    size.value = RemoteSize::withoutSize(NameSeenBy::NameList);
    return size;
}

} // namespace tovo
