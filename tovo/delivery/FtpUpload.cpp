#include "tovo/delivery/FtpUpload.h"

#include "platform/CodePage.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/UnscrambleText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QUrl>

namespace tovo {

namespace {

const QString kStarting = QStringLiteral("Prepis podatkov na FTP strežnik...");
const QString kLoggingIn = QStringLiteral("Prijava na strežnik...");
const QString kLoggedIn = QStringLiteral("Prijava na strežnik uspešna...");
const QString kTransferring = QStringLiteral("Začetek prepisovanja...");
const QString kFinished = QStringLiteral("Konec prepisovanja...");
const QString kNoServiceFolder =
    QStringLiteral("Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.");

// A service folder's listing or its notification address file; far above any real one.
constexpr qsizetype kMaxListingBytes = 16 * 1024 * 1024;
constexpr qsizetype kMaxAddressFileBytes = 64 * 1024;
// Longer than any list of a few addresses; a longer first line is not an address list.
constexpr qsizetype kMaxAddressLength = 1000;

bool hasControlCharacter(const QString& text)
{
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return true;
    return false;
}

// A folder name that stays one folder: the service folder name comes from the transfer code,
// and must not lead anywhere else on the server.
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !hasControlCharacter(name);
}

// One entry of an MLSD listing.
struct RemoteEntry
{
    QString name;
    QString type; // lower case: "file", "dir", "cdir", "pdir", ...
    qint64 size = -1;
};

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
                entry.size = ok ? size : -1;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The first entry of the listing with exactly this name (case counts) and type.
const RemoteEntry* findEntry(const std::vector<RemoteEntry>& entries, const QString& name,
                             const QString& type)
{
    for (const RemoteEntry& entry : entries)
        if (entry.type == type && entry.name == name)
            return &entry;
    return nullptr;
}

// The first line of the notification address file: a byte-order mark chooses its encoding,
// otherwise the installation's 8-bit code page. Nothing when the file has no line.
std::optional<QString> firstLine(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QString text;
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decode(*bom, QStringDecoder::Flag::Stateless);
        text = decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = QString::fromStdString(platform::CodePage::ansi().toUtf8(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    }
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

size_t readArchive(char* buffer, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QFile*>(user);
    const qint64 read = file->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// One logged-in FTP control connection for the requests of one upload.
class FtpConnection
{
public:
    FtpConnection(RunOperator& op, QString base)
        : m_session([&op] { op.processEvents(); }), m_base(std::move(base))
    {
    }

    CurlSession& session() { return m_session; }

    // The URL of a folder (a list of folder names from the login folder, each its own CWD) or
    // of a file in it.
    QByteArray url(const QStringList& folders, const QString& file = QString()) const
    {
        QByteArray out = m_base.toUtf8();
        for (const QString& folder : folders)
            out += QUrl::toPercentEncoding(folder) + '/';
        return out + QUrl::toPercentEncoding(file);
    }

    CURLcode login()
    {
        CURL* easy = m_session.easy();
        const QByteArray u = url({});
        curl_easy_setopt(easy, CURLOPT_URL, u.constData());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        const CURLcode code = m_session.perform();
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        return code;
    }

    std::optional<std::vector<RemoteEntry>> list(const QStringList& folders)
    {
        CURL* easy = m_session.easy();
        const QByteArray u = url(folders);
        curl_easy_setopt(easy, CURLOPT_URL, u.constData());
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "MLSD");
        BodySink sink(kMaxListingBytes);
        sink.attach(easy);
        const CURLcode code = m_session.perform();
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        if (code != CURLE_OK)
            return std::nullopt;
        return parseMlsd(sink.data);
    }

    std::optional<QByteArray> download(const QStringList& folders, const QString& file)
    {
        CURL* easy = m_session.easy();
        const QByteArray u = url(folders, file);
        curl_easy_setopt(easy, CURLOPT_URL, u.constData());
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        BodySink sink(kMaxAddressFileBytes);
        sink.attach(easy);
        if (m_session.perform() != CURLE_OK)
            return std::nullopt;
        return sink.data;
    }

    bool upload(const QStringList& folders, const QString& file, const QString& localPath,
                RunOperator& op)
    {
        QFile archive(localPath);
        if (!archive.open(QIODevice::ReadOnly))
            return false;
        CURL* easy = m_session.easy();
        const QByteArray u = url(folders, file);
        TransferProgress progress = [&op](qint64 moved, qint64) {
            op.setBarPosition(1, moved);
            op.processEvents();
            return true;
        };
        curl_easy_setopt(easy, CURLOPT_URL, u.constData());
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_APPEND, 0L);
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(archive.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readArchive);
        curl_easy_setopt(easy, CURLOPT_READDATA, &archive);
        attachProgress(easy, &progress);
        const CURLcode code = m_session.perform();
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
        return code == CURLE_OK;
    }

private:
    CurlSession m_session;
    QString m_base; // "ftp://host:port/"
};

} // namespace

FtpUpload::FtpUpload(RunOperator& op, const InstallSettings& install, TFTPdata& account,
                     QString& notificationAddress)
    : m_op(op), m_install(install), m_account(account), m_notificationAddress(notificationAddress)
{
}

platform::Result<bool> FtpUpload::UploadArchive(const QString& transferCode,
                                                const QString& archivePath,
                                                const QString& remoteName)
{
    AccountService accounts(m_install, [this] { m_op.processEvents(); });
    accounts.limits = accountLimits;
    const platform::Status fetched = accounts.FetchFtpAccount(m_account);
    if (!fetched)
        return fetched;
    const qint64 archiveSize = LocalFileSize(archivePath);
    if (m_account.streznik.isEmpty() || archiveSize < 0)
        return false;

    m_op.addProgressLine(kStarting);
    m_op.processEvents();

    const platform::Result<ScrambleKey> key = m_install.scrambleKey();
    if (!key)
        return key.status();
    const QString serviceFolder = UnscrambleText(transferCode, *key);
    const QStringList root = m_account.root.isEmpty() ? QStringList() : QStringList{m_account.root};
    const QStringList folder = root + QStringList{serviceFolder};

    const platform::Result<qint32> port =
        accountInteger(m_account.vrata, QStringLiteral("Številka vrat strežnika FTP"));
    if (!port)
        return port.status();
    if (*port < 1 || *port > 65535)
        return platform::Status::error("Številka vrat strežnika FTP ni veljavna.");
    const platform::Result<FtpTlsMode> tlsMode = m_install.ftpTls();
    if (!tlsMode)
        return tlsMode.status();

    const QString host =
        m_account.streznik.contains(u':') ? u'[' + m_account.streznik + u']' : m_account.streznik;
    // Closed (QUIT) before the last log line, on every path.
    std::optional<FtpConnection> connection;
    FtpConnection& ftp =
        connection.emplace(m_op, QStringLiteral("ftp://%1:%2/").arg(host).arg(*port));
    const platform::Status configured =
        ftp.session().configure(limits, TlsPolicy{m_install.caBundle()});
    if (!configured)
        return configured;
    CURL* easy = ftp.session().easy();
    const QByteArray user = m_account.prijava.toUtf8();
    const QByteArray password = m_account.geslo.toUtf8();
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    const long useSsl = *tlsMode == FtpTlsMode::Require ? CURLUSESSL_ALL
                        : *tlsMode == FtpTlsMode::Try   ? CURLUSESSL_TRY
                                                        : CURLUSESSL_NONE;
    curl_easy_setopt(easy, CURLOPT_USE_SSL, useSsl);

    m_op.setBarVisible(1, false);
    m_op.setBarVisible(2, false);
    m_op.setBarMaximum(1, archiveSize);
    m_op.processEvents();

    m_op.addProgressLine(kLoggingIn);
    m_op.processEvents();
    const CURLcode login = ftp.login();
    if (login != CURLE_OK)
        return platform::Status::error(
            ("Prijava na strežnik FTP ni uspela. " + describeCurlError(login)).toStdString());

    const bool uploaded = [&] {
        // The service folder is looked for where the upload goes: in root, or in the login
        // folder when there is no root.
        const auto parent = ftp.list(root);
        if (!parent)
            return false;
        if (!isPlainFolderName(serviceFolder) || !findEntry(*parent, serviceFolder, "dir")) {
            m_op.showMessage(kNoServiceFolder);
            return false;
        }
        const auto inFolder = ftp.list(folder);
        if (!inFolder)
            return false;
        m_op.addProgressLine(kLoggedIn);
        m_op.processEvents();
        m_op.setBarPosition(1, 0);
        m_op.setBarVisible(1, true);
        m_op.addProgressLine(kTransferring);
        m_op.processEvents();

        const QString addressFile = serviceFolder + QStringLiteral(".mail");
        if (findEntry(*inFolder, addressFile, "file")) {
            const auto bytes = ftp.download(folder, addressFile);
            if (!bytes)
                return false;
            const std::optional<QString> line = firstLine(*bytes);
            // Only what can be an address list becomes the notification's recipient.
            if (line && line->size() <= kMaxAddressLength && !hasControlCharacter(*line))
                m_notificationAddress = *line;
        }

        if (!ftp.upload(folder, remoteName, archivePath, m_op))
            return false;
        const auto after = ftp.list(folder);
        if (!after)
            return false;
        const RemoteEntry* stored = findEntry(*after, remoteName, "file");
        // A file shorter than the archive on the server is a broken upload, not a delivery.
        const bool confirmed = stored && (stored->size < 0 || stored->size == archiveSize);
        m_op.setBarVisible(1, false);
        return confirmed;
    }();
    connection.reset();

    m_op.addProgressLine(kFinished);
    m_op.processEvents();
    return uploaded;
}

qint64 LocalFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace tovo
