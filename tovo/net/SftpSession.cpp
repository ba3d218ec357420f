#include "tovo/net/SftpSession.h"

#include "tovo/net/CurlEasy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>

namespace tovo {

namespace {

constexpr long kNoSuchFile = 550;

size_t readSource(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<QIODevice*>(user);
    const qint64 read = source->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// curl moves the source to the offset where a continued store starts.
int seekSource(void* user, curl_off_t offset, int origin)
{
    auto* source = static_cast<QIODevice*>(user);
    if (origin != SEEK_SET || !source->seek(static_cast<qint64>(offset)))
        return CURL_SEEKFUNC_FAIL;
    return CURL_SEEKFUNC_OK;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The SSH library opens the file of accepted keys by a narrow path, which on Windows holds
// only the characters of the system's code page: the folder must have a path in ASCII. The
// user's temporary folder, else the machine's (Windows), where a folder of our own is open
// to its owner alone.
std::unique_ptr<QTemporaryDir> privateAsciiFolder()
{
    QStringList bases{QDir::tempPath()};
    // Set on Windows only.
    const QString systemRoot = qEnvironmentVariable("SystemRoot");
    if (!systemRoot.isEmpty())
        bases << systemRoot + QStringLiteral("/Temp");
    for (const QString& base : bases) {
        if (!isAscii(base))
            continue;
        auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tovo-sftp-XXXXXX"));
        if (folder->isValid() && isAscii(folder->path()))
            return folder;
    }
    return nullptr;
}

// A name that can stand in a quoted path of an SFTP command and in an address.
bool isQuotable(const QString& text)
{
    for (const QChar c : text)
        if (c == u'"' || c == u'\\' || c == u'\r' || c == u'\n' || c.unicode() == 0)
            return false;
    return true;
}

// Whether the curl library was built with SSH: without it every SFTP request fails as if the
// server's key could not be asked for.
bool curlSpeaksSftp()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    for (const char* const* protocol = info ? info->protocols : nullptr; protocol && *protocol;
         ++protocol)
        if (std::strcmp(*protocol, "sftp") == 0)
            return true;
    return false;
}

} // namespace

QString hostKeyFingerprint(const QByteArray& keyBlob)
{
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

std::vector<RemoteEntry> parseSftpListing(const QByteArray& listing)
{
    // permissions, links, owner, group, size, month, day, time or year, name
    static const QRegularExpression entryLine(
        QStringLiteral(R"(^([-dlcbps])\S*\s+\S+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\S+\s+\S+ (.+)$)"));
    std::vector<RemoteEntry> entries;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QRegularExpressionMatch match = entryLine.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        RemoteEntry entry;
        entry.name = match.captured(3);
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        const QChar type = match.captured(1).at(0);
        entry.type = type == u'-'   ? QStringLiteral("file")
                     : type == u'd' ? QStringLiteral("dir")
                     : type == u'l' ? QStringLiteral("link")
                                    : QStringLiteral("other");
        bool ok = false;
        const qint64 size = match.captured(2).toLongLong(&ok);
        if (ok && size >= 0)
            entry.size = size;
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct SftpSession::Impl
{
    explicit Impl(EventPump pump) : session(std::move(pump)) {}

    // The folders below the login folder: "~" is the login folder for the address and for
    // the commands alike.
    void target(const QStringList& folders, const QString& file = QString(), bool folder = false)
    {
        url = curl::buildUrl("sftp", login.host, login.port, QStringList{"~"} + folders, file)
                  .value_or(QByteArray());
        if (!folder && file.isEmpty() && url.endsWith('/'))
            url.chop(1);
        session.setUrl(url);
    }

    // A file's path in a command: quoted, relative, so that the server takes it from the
    // login folder.
    static QByteArray commandPath(const QStringList& folders, const QString& file)
    {
        return '"' + (folders + QStringList{file}).join(u'/').toUtf8() + '"';
    }

    static bool quotable(const QStringList& folders, const QString& file)
    {
        for (const QString& folder : folders)
            if (!isQuotable(folder))
                return false;
        return isQuotable(file);
    }

    // A failure told apart by what the key check saw: a key that the installation does not
    // name, or a server whose key could not be asked for in a type that can be checked.
    NetError checked(NetError error)
    {
        if (keyRejected)
            return NetError{NetErrorKind::HostKeyRejected};
        if (!keyShown && (error.kind == NetErrorKind::Setup || error.libraryCode == CURLE_SSH))
            return NetError{NetErrorKind::HostKeyUnsupported};
        // Once connected, curl names a connection the SSH library lost (disconnected, a
        // failed read) by its general SSH code: a fault of the line, which may pass.
        if (error.libraryCode == CURLE_SSH)
            return NetError{NetErrorKind::ConnectionLost};
        return error;
    }

    NetError perform()
    {
        const NetError error = session.perform();
        return error.failed() ? checked(error) : error;
    }

    // Commands alone, after the connection is made, with no transfer of their own.
    NetError commands(const QStringList& folders, const QList<QByteArray>& lines)
    {
        curl::List list;
        for (const QByteArray& line : lines)
            if (!curl::append(list, line))
                return NetError{NetErrorKind::OutOfMemory};
        CURL* easy = session.easy();
        target(folders, QString(), true);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_QUOTE, list.get());
        const NetError error = perform();
        curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        return error;
    }

    static int checkKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match,
                        void* user)
    {
        auto* self = static_cast<Impl*>(user);
        self->keyShown = true;
        if (found && found->key) {
            const QByteArray blob = found->len > 0
                                        ? QByteArray(found->key, static_cast<qsizetype>(found->len))
                                        : QByteArray::fromBase64(QByteArray(found->key));
            self->fingerprint = hostKeyFingerprint(blob);
        }
        // Only a key the installation names: no key is learnt, none taken once.
        if (match == CURLKHMATCH_OK)
            return CURLKHSTAT_FINE;
        self->keyRejected = true;
        return CURLKHSTAT_REJECT;
    }

    curl::Session session;
    SftpLogin login;
    QByteArray url;
    QByteArray user;
    QByteArray password;
    std::unique_ptr<QTemporaryDir> keyFolder;
    QByteArray knownHostsPath;
    QString fingerprint;
    bool keyShown = false;
    bool keyRejected = false;
};

SftpSession::SftpSession(EventPump pump) : m(std::make_unique<Impl>(std::move(pump))) {}

SftpSession::~SftpSession() = default;

platform::Status SftpSession::open(const SftpLogin& login, const NetworkLimits& limits,
                                   const ProxyPolicy& proxy)
{
    if (login.hostKeys.isEmpty())
        return platform::Status::error("Za prenos SFTP v datoteki install.ini ni ključa strežnika "
                                       "(SftpHostKey).");
    if (!curlSpeaksSftp())
        return platform::Status::error("Ta različica programa ne omogoča prenosa SFTP.");
    if (const platform::Status configured = m->session.configure(limits, TlsPolicy{}, proxy);
        !configured)
        return configured;
    const std::optional<QByteArray> address = curl::buildUrl("sftp", login.host, login.port);
    if (!address)
        return platform::Status::error("Naslov ali vrata strežnika SFTP v podatkih računa niso "
                                       "veljavni.");
    // The accepted keys as known_hosts lines for this server, with and without its port, so
    // that the library asks the server for exactly their type.
    const QString host = login.host.startsWith(u'[') ? login.host.mid(1).chopped(1) : login.host;
    QByteArray lines;
    for (const QString& key : login.hostKeys) {
        if (login.port != 22)
            lines += QStringLiteral("[%1]:%2 %3\n").arg(host).arg(login.port).arg(key).toUtf8();
        lines += QStringLiteral("%1 %2\n").arg(host, key).toUtf8();
    }
    m->keyFolder = privateAsciiFolder();
    const QString path =
        m->keyFolder ? m->keyFolder->filePath(QStringLiteral("known_hosts")) : QString();
    QFile file(path);
    if (!m->keyFolder || !file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() ||
        !file.flush())
        return platform::Status::error("Ključev strežnika SFTP ni mogoče zapisati v začasno mapo.");
    file.close();
    m->knownHostsPath = QDir::toNativeSeparators(path).toLatin1();

    m->login = login;
    m->user = login.user.toUtf8();
    m->password = login.password.toUtf8();
    CURL* easy = m->session.easy();
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, m->user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m->password.constData());
    // The account's password only: no key of the user's own, no agent.
    curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES,
                     static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, m->knownHostsPath.constData());
    curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, &Impl::checkKey);
    curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, m.get());
    return {};
}

void SftpSession::stopWhen(StopRequest stop)
{
    m->session.stopWhen(std::move(stop));
}

NetError SftpSession::login()
{
    CURL* easy = m->session.easy();
    m->target({}, QString(), true);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    const NetError error = m->perform();
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    return error;
}

NetResult<std::vector<RemoteEntry>> SftpSession::list(const QStringList& folders, qint64 cap)
{
    NetResult<std::vector<RemoteEntry>> listed;
    for (const QString& folder : folders)
        if (!isQuotable(folder)) {
            listed.error = NetError{NetErrorKind::Setup};
            return listed;
        }
    CURL* easy = m->session.easy();
    m->target(folders, QString(), true);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl::BodySink sink(static_cast<qsizetype>(cap));
    sink.attach(easy);
    listed.error = m->perform();
    if (listed.ok())
        listed.value = parseSftpListing(sink.data);
    return listed;
}

NetResult<QByteArray> SftpSession::download(const QStringList& folders, const QString& file,
                                            qint64 cap)
{
    NetResult<QByteArray> content;
    if (!Impl::quotable(folders, file)) {
        content.error = NetError{NetErrorKind::Setup};
        return content;
    }
    CURL* easy = m->session.easy();
    m->target(folders, file);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl::BodySink sink(static_cast<qsizetype>(cap));
    sink.attach(easy);
    content.error = m->perform();
    if (content.ok())
        content.value = std::move(sink.data);
    return content;
}

NetError SftpSession::store(const QStringList& folders, const QString& file, QIODevice& source,
                            qint64 size, qint64 offset, TransferProgress progress)
{
    if (!Impl::quotable(folders, file))
        return NetError{NetErrorKind::Setup};
    CURL* easy = m->session.easy();
    m->target(folders, file);
    TransferProgress whole = [&progress, offset](qint64 moved, qint64 expected) {
        return !progress || progress(offset + moved, expected > 0 ? offset + expected : 0);
    };
    // A continued store opens the part for appending at the offset that the listing gave;
    // curl moves the source there itself, so it must be told how (the source is there
    // already). Left to find the offset alone, curl would append the whole archive.
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readSource);
    curl_easy_setopt(easy, CURLOPT_READDATA, &source);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &seekSource);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &source);
    curl::attachProgress(easy, &whole);
    const NetError error = m->perform();
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
    curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, nullptr);
    curl::detachProgress(easy);
    return error;
}

NetError SftpSession::rename(const QStringList& folders, const QString& from, const QString& to)
{
    if (!Impl::quotable(folders, from) || !Impl::quotable(folders, to))
        return NetError{NetErrorKind::Setup};
    // "*": a final name that is not there yet is no failure.
    return m->commands(folders, {"*rm " + Impl::commandPath(folders, to),
                                 "rename " + Impl::commandPath(folders, from) + ' ' +
                                     Impl::commandPath(folders, to)});
}

NetError SftpSession::remove(const QStringList& folders, const QString& file)
{
    if (!Impl::quotable(folders, file))
        return NetError{NetErrorKind::Setup};
    return m->commands(folders, {"rm " + Impl::commandPath(folders, file)});
}

NetResult<std::optional<qint64>> SftpSession::size(const QStringList& folders, const QString& file)
{
    NetResult<std::optional<qint64>> size;
    const NetResult<std::vector<RemoteEntry>> listed = list(folders);
    size.error = listed.error;
    if (listed.failed())
        return size;
    const RemoteEntry* entry = nullptr;
    for (const RemoteEntry& candidate : listed.value)
        if (candidate.type == QLatin1String("file") && candidate.name == file)
            entry = &candidate;
    if (!entry)
        size.error = NetError{NetErrorKind::CommandRefused, kNoSuchFile};
    else
        size.value = entry->size;
    return size;
}

NetResult<FtpFeatures> SftpSession::features()
{
    NetResult<FtpFeatures> offered;
    offered.value.typedListings = true;
    offered.value.restStream = true;
    return offered;
}

NetError SftpSession::enter(const QStringList& folders)
{
    return list(folders).error;
}

NetResult<QStringList> SftpSession::names(const QStringList& folders, qint64 cap)
{
    NetResult<QStringList> names;
    const NetResult<std::vector<RemoteEntry>> listed = list(folders, cap);
    names.error = listed.error;
    for (const RemoteEntry& entry : listed.value)
        names.value << entry.name;
    return names;
}

NetResult<QByteArray> SftpSession::checksum(const QStringList&, const QString&, const FtpChecksum&)
{
    NetResult<QByteArray> digest;
    digest.error = NetError{NetErrorKind::CommandRefused};
    return digest;
}

const QString& SftpSession::serverKeyFingerprint() const
{
    return m->fingerprint;
}

} // namespace tovo
