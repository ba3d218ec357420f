/*
 * Carries out FTP requests one after another on a single curl handle, so that they can share a
 * connection. open() must come first, as it sets the login and the options that all later requests
 * rely on. Each request then sets its address, switches on the options it needs, performs, and
 * switches them off again so that the next one does not inherit them. Header lines from the server
 * gather in one list that is emptied before each request; size, features and checksum read their
 * answers from it, while listings and downloads arrive through a body sink.
 */
#include "tovo/net/FtpSession.h"

#include "tovo/net/CurlEasy.h"

#include <cctype>

namespace tovo {

namespace {

size_t readSource(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<QIODevice*>(user);
    const qint64 read = source->read(buffer, static_cast<qint64>(size * count));
    // A read error has to abort the upload, because a count of 0 would tell curl that the data had
    // ended normally.
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// Every reply line of the control connection, kept for the commands that answer there.
size_t keepReplyLine(char* data, size_t size, size_t count, void* user)
{
    QByteArray line(data, static_cast<qsizetype>(size * count));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    static_cast<QList<QByteArray>*>(user)->append(line);
    // The full length is returned although the kept line is shorter: curl takes any other count as
    // a failed write and ends the request.
    return size * count;
}

long useSsl(FtpSecurity security)
{
    switch (security) {
    case FtpSecurity::TlsRequired:
        return CURLUSESSL_ALL;
    case FtpSecurity::TlsIfOffered:
        return CURLUSESSL_TRY;
    case FtpSecurity::Plain:
        break;
    }
    return CURLUSESSL_NONE;
}

// A command line must stay one command: a name with a line break would add another.
bool isOneLine(const QString& text)
{
    // A zero character is refused as well, since curl's command lists hold C strings and the
    // command would be cut off there.
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0));
}

} // namespace

// The first space parts the facts from the name, so later spaces stay in the name:
// "type=file;size=13547; a b.txt" gives type "file", size 13547 and name "a b.txt". The empty
// piece after the last semicolon has no equals sign and is skipped, as is the empty line after the
// listing's final line break.
std::vector<RemoteEntry> parseMlsd(const QByteArray& listing)
{
    std::vector<RemoteEntry> entries;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        RemoteEntry entry;
        entry.name = QString::fromUtf8(line.mid(space + 1));
        for (const QByteArray& fact : line.left(space).split(';')) {
            const qsizetype equals = fact.indexOf('=');
            if (equals < 0)
                continue;
            const QByteArray key = fact.left(equals).toLower();
            const QByteArray value = fact.mid(equals + 1);
            if (key == "type") {
                entry.type = QString::fromLatin1(value).toLower();
            } else if (key == "size") {
                bool ok = false;
                const qint64 size = value.toLongLong(&ok);
                // A size that is negative or no number counts as unknown, not as 0.
                entry.size = ok && size >= 0 ? std::optional<qint64>(size) : std::nullopt;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The result points into `entries` and is valid only while that vector lives unchanged. parseMlsd
// lower-cases types, so `type` must be given in lower case to match.
const RemoteEntry* findEntry(const std::vector<RemoteEntry>& entries, const QString& name,
                             const QString& type)
{
    for (const RemoteEntry& entry : entries)
        if (entry.type == type && entry.name == name)
            return &entry;
    return nullptr;
}

// The digest is found by its shape, not its position: the first word of exactly `hexDigits`
// characters, all of them hex, wins. With 64 digits wanted, "213 SHA-256 0-99 ab12... name" passes
// over "SHA-256" (7 characters) and "0-99" (4). Replies to CWD can begin with 250 too, so the
// reply code alone does not single out the answer.
QByteArray parseChecksumReply(const QList<QByteArray>& replyLines, int hexDigits)
{
    for (const QByteArray& line : replyLines) {
        // 213 is the checksum's reply; some servers (ProFTPD's XCRC) answer 250.
        if (!line.startsWith("213 ") && !line.startsWith("250 "))
            continue;
        for (const QByteArray& word : line.mid(4).split(' ')) {
            if (word.size() != hexDigits)
                continue;
            bool hex = true;
            for (const char c : word)
                hex = hex && std::isxdigit(static_cast<unsigned char>(c));
            if (hex)
                return word.toLower();
        }
    }
    return QByteArray();
}

// The last 213 line decides: "213 13547" gives 13547, but a later 213 line without a usable number
// sets the result back to nothing.
std::optional<qint64> parseSizeReply(const QList<QByteArray>& replyLines)
{
    std::optional<qint64> size;
    for (const QByteArray& line : replyLines) {
        if (line.startsWith("213 ")) {
            bool ok = false;
            const qint64 value = line.mid(4).trimmed().toLongLong(&ok);
            size = ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
        }
    }
    return size;
}

// The state that outlasts a single request. curl is given the address of `replies`, so the list
// must stay where it is for as long as the handle is used; being on the heap behind FtpSession's
// pointer keeps it there.
struct FtpSession::Impl
{
    explicit Impl(EventPump pump) : session(std::move(pump)) {}

    // Sets the address of the next request and forgets the replies of the last one.
    void target(const QStringList& folders, const QString& file = QString())
    {
        // When no address can be built the URL becomes empty, so the request cannot go to the
        // previous target by mistake.
        url = curl::buildUrl("ftp", login.host, login.port, folders, file).value_or(QByteArray());
        session.setUrl(url);
        replies.clear();
    }

    // The commands run on the control connection after the CWDs of `folders`, with no
    // transfer of their own.
    NetError commands(const QStringList& folders, const QList<QByteArray>& lines)
    {
        // The list is built before the handle is touched, so running out of memory leaves no
        // option half set.
        curl::List list;
        for (const QByteArray& line : lines)
            if (!curl::append(list, line))
                return NetError{NetErrorKind::OutOfMemory};
        CURL* easy = session.easy();
        target(folders);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, list.get());
        const NetError error = session.perform();
        // curl keeps only the pointer to the list, which is freed on return; left set, the next
        // request would read freed memory.
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, nullptr);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        return error;
    }

    curl::Session session;
    FtpLogin login;
    QByteArray url;
    QByteArray user;
    QByteArray password;
    QList<QByteArray> replies;
};

FtpSession::FtpSession(EventPump pump) : m(std::make_unique<Impl>(std::move(pump))) {}

FtpSession::~FtpSession() = default;

void FtpSession::stopWhen(StopRequest stop)
{
    m->session.stopWhen(std::move(stop));
}

platform::Status FtpSession::open(const FtpLogin& login, const NetworkLimits& limits,
                                  const TlsPolicy& tls, const ProxyPolicy& proxy)
{
    if (const platform::Status configured = m->session.configure(limits, tls, proxy); !configured)
        return configured;
    // The address is tried out before the login is stored, so a bad host or port is reported here
    // and not at the first request.
    if (!curl::buildUrl("ftp", login.host, login.port))
        return platform::Status::error("Naslov ali vrata strežnika FTP v podatkih računa niso "
                                       "veljavni.");
    m->login = login;
    m->user = login.user.toUtf8();
    m->password = login.password.toUtf8();
    CURL* easy = m->session.easy();
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, m->user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m->password.constData());
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
    // One CWD for each folder, in place of a single path with slashes.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(easy, CURLOPT_USE_SSL, useSsl(login.security));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &keepReplyLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m->replies);
    return {};
}

NetError FtpSession::login()
{
    CURL* easy = m->session.easy();
    m->target({});
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    const NetError error = m->session.perform();
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    return error;
}

NetResult<std::vector<RemoteEntry>> FtpSession::list(const QStringList& folders, qint64 cap)
{
    CURL* easy = m->session.easy();
    m->target(folders);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl::BodySink sink(static_cast<qsizetype>(cap));
    sink.attach(easy);
    NetResult<std::vector<RemoteEntry>> listed;
    listed.error = m->session.perform();
    // Left in place, this would also replace the NLST that names() relies on.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    if (listed.ok())
        listed.value = parseMlsd(sink.data);
    return listed;
}

NetResult<QByteArray> FtpSession::download(const QStringList& folders, const QString& file,
                                           qint64 cap)
{
    CURL* easy = m->session.easy();
    m->target(folders, file);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl::BodySink sink(static_cast<qsizetype>(cap));
    sink.attach(easy);
    NetResult<QByteArray> content;
    content.error = m->session.perform();
    // The part received before a failure is dropped, so `value` stays empty unless the whole file
    // arrived.
    if (content.ok())
        content.value = std::move(sink.data);
    return content;
}

// Sends the bytes from `offset` to the end, reading `source` from its current position without
// seeking. For a size of 1000 and an offset of 400 it sends REST 400 and announces 600 bytes; when
// curl reports 100 of 600 moved, `progress` hears 500 of 1000. An expected count of 0 stays 0,
// meaning unknown.
NetError FtpSession::store(const QStringList& folders, const QString& file, QIODevice& source,
                           qint64 size, qint64 offset, TransferProgress progress)
{
    CURL* easy = m->session.easy();
    m->target(folders, file);
    // curl counts only the bytes of this request; the caller hears of the whole file.
    TransferProgress whole = [&progress, offset](qint64 moved, qint64 expected) {
        return !progress || progress(offset + moved, expected > 0 ? offset + expected : 0);
    };
    // A continued store is REST + STOR, sent right before the transfer: curl's own way to
    // continue an upload is APPE, which servers treat less alike.
    curl::List restart;
    if (offset > 0 && !curl::append(restart, "REST " + QByteArray::number(offset)))
        return NetError{NetErrorKind::OutOfMemory};
    curl_easy_setopt(easy, CURLOPT_PREQUOTE, restart.get());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_APPEND, 0L);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size - offset));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readSource);
    curl_easy_setopt(easy, CURLOPT_READDATA, &source);
    curl::attachProgress(easy, &whole);
    const NetError error = m->session.perform();
    // The list, the source and the progress wrapper end with this call or belong to the caller, so
    // the handle must not keep pointers to them.
    curl_easy_setopt(easy, CURLOPT_PREQUOTE, nullptr);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
    curl::detachProgress(easy);
    return error;
}

// curl stops at the first refused command, so when RNFR fails, RNTO is not sent.
NetError FtpSession::rename(const QStringList& folders, const QString& from, const QString& to)
{
    if (!isOneLine(from) || !isOneLine(to))
        return NetError{NetErrorKind::Setup};
    return m->commands(folders, {"RNFR " + from.toUtf8(), "RNTO " + to.toUtf8()});
}

NetError FtpSession::remove(const QStringList& folders, const QString& file)
{
    if (!isOneLine(file))
        return NetError{NetErrorKind::Setup};
    return m->commands(folders, {"DELE " + file.toUtf8()});
}

NetResult<std::optional<qint64>> FtpSession::size(const QStringList& folders, const QString& file)
{
    NetResult<std::optional<qint64>> size;
    if (!isOneLine(file)) {
        size.error = NetError{NetErrorKind::Setup};
        return size;
    }
    // Servers give the size of a file in binary mode only; a listing may have left ASCII.
    size.error = m->commands(folders, {"TYPE I", "SIZE " + file.toUtf8()});
    if (size.failed())
        return size;
    // Success with an empty value means that the server accepted the command but gave no usable
    // number; a refusal has already returned above.
    size.value = parseSizeReply(m->replies);
    return size;
}

NetResult<FtpFeatures> FtpSession::features()
{
    NetResult<FtpFeatures> offered;
    offered.error = m->commands({}, {"FEAT"});
    // On a new connection the replies also hold the greeting and the login answers; parseFeatures
    // skips them.
    if (offered.ok())
        offered.value = readFeatures(parseFeatures(m->replies));
    return offered;
}

NetError FtpSession::enter(const QStringList& folders)
{
    CURL* easy = m->session.easy();
    m->target(folders);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    const NetError error = m->session.perform();
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    return error;
}

// Bare names for servers whose folders cannot be read with MLSD. A refused NLST is given its own
// kind and keeps the reply code, so the caller can tell a folder that may merely be empty from one
// that could not be entered.
NetResult<QStringList> FtpSession::names(const QStringList& folders, qint64 cap)
{
    CURL* easy = m->session.easy();
    m->target(folders);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
    curl::BodySink sink(static_cast<qsizetype>(cap));
    sink.attach(easy);
    NetResult<QStringList> names;
    names.error = m->session.perform();
    curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 0L);
    // The folder was entered, and then NLST itself refused: "550 No files found." for an
    // empty folder (inetutils, netkit), "500 NLST requires an argument" (Twisted).
    if (names.error.kind == NetErrorKind::Other &&
        names.error.libraryCode == CURLE_FTP_COULDNT_RETR_FILE)
        names.error = NetError{NetErrorKind::CommandRefused, names.error.reply};
    if (names.failed())
        return names;
    for (QByteArray line : sink.data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Some servers give a path; the name is its last part.
        const qsizetype slash = line.lastIndexOf('/');
        if (slash >= 0)
            line = line.mid(slash + 1);
        if (!line.isEmpty())
            names.value << QString::fromUtf8(line);
    }
    return names;
}

NetResult<QByteArray> FtpSession::checksum(const QStringList& folders, const QString& file,
                                           const FtpChecksum& how)
{
    NetResult<QByteArray> digest;
    if (!isOneLine(file)) {
        digest.error = NetError{NetErrorKind::Setup};
        return digest;
    }
    // The order matters: OPTS HASH has to select the algorithm before HASH uses it. For SHA-256
    // the lines are TYPE I, OPTS HASH with the algorithm's name, then HASH with the file; for XMD5
    // the OPTS line is left out.
    QList<QByteArray> lines{"TYPE I"};
    if (how.byHash)
        lines << QByteArray("OPTS HASH ") + checksumKindName(how.algorithm);
    lines << how.command() + ' ' + file.toUtf8();
    digest.error = m->commands(folders, lines);
    if (digest.ok())
        digest.value = parseChecksumReply(m->replies, hashHexDigits(how.algorithm));
    return digest;
}

// The reference shows the live list, which the next request empties; copy the lines to keep them
// longer.
const QList<QByteArray>& FtpSession::lastReplyLines() const
{
    return m->replies;
}

} // namespace tovo
