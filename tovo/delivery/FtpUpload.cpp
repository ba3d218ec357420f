#include "tovo/delivery/FtpUpload.h"

#include "platform/CodePage.h"
#include "platform/PlainName.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/delivery/AccountData.h"
#include "tovo/net/FtpSession.h"
#include "tovo/net/Port.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>

namespace tovo {

namespace {

const QString kStarting = QStringLiteral("Prepis podatkov na FTP strežnik...");
const QString kLoggingIn = QStringLiteral("Prijava na strežnik...");
const QString kLoggedIn = QStringLiteral("Prijava na strežnik uspešna...");
const QString kTransferring = QStringLiteral("Začetek prepisovanja...");
const QString kFinished = QStringLiteral("Konec prepisovanja...");
// Neither account address answered: the line, not the service's settings, is to be looked at.
const QString kNoAccountService = QStringLiteral(
    "Strežnik s podatki za prenos se ne odziva. Preverite internetno povezavo in poskusite znova.");
const QString kUntrustedOffer = QStringLiteral(
    "Strežnik ponuja šifrirano povezavo s potrdilom, ki mu ta računalnik ne zaupa. O tem odločata "
    "nastavitvi FtpTls in CaBundle v datoteki install.ini.");
const QString kNoServiceFolder =
    QStringLiteral("Izhodna mapa ne obstaja!\rPrepis podatkov ni bil uspešen.");

// The notification address file of a service folder; far above any real one.
constexpr qint64 kMaxAddressFileBytes = 64 * 1024;
// Longer than any list of a few addresses; a longer first line is not an address list.
constexpr qsizetype kMaxAddressLength = 1000;

bool hasControlCharacter(const QString& text)
{
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return true;
    return false;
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

// Only what can be an address list becomes the notification's recipient.
std::optional<QString> addressList(const QByteArray& file)
{
    const std::optional<QString> line = firstLine(file);
    if (line && line->size() <= kMaxAddressLength && !hasControlCharacter(*line))
        return line;
    return std::nullopt;
}

// Where the archive goes: the service folder, in root or in the login folder when the
// account names no root.
struct Destination
{
    QString serviceFolder;
    QStringList parent; // the folder that holds the service folder
    QStringList folder; // parent + the service folder
};

// In the service folder: reads its notification address file into `address`, stores the
// archive and confirms it. False for a missing service folder (after telling the operator)
// and for any failure of the connection.
bool storeAndConfirm(FtpSession& ftp, RunOperator& op, const Destination& to,
                     const QString& archivePath, const QString& remoteName, qint64 archiveSize,
                     std::optional<QString>& address)
{
    std::vector<RemoteEntry> parent;
    if (!ftp.list(to.parent, parent))
        return false;
    if (!platform::isPlainName(to.serviceFolder.toStdString()) ||
        !findEntry(parent, to.serviceFolder, "dir")) {
        op.showMessage(kNoServiceFolder);
        return false;
    }
    std::vector<RemoteEntry> inFolder;
    if (!ftp.list(to.folder, inFolder))
        return false;
    op.addProgressLine(kLoggedIn);
    op.processEvents();
    op.setBarPosition(1, 0);
    op.setBarVisible(1, true);
    op.addProgressLine(kTransferring);
    op.processEvents();

    const QString addressFile = to.serviceFolder + QStringLiteral(".mail");
    if (findEntry(inFolder, addressFile, "file")) {
        QByteArray bytes;
        if (!ftp.download(to.folder, addressFile, bytes, kMaxAddressFileBytes))
            return false;
        address = addressList(bytes);
    }

    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        return false;
    const TransferProgress progress = [&op](qint64 moved, qint64) {
        op.setBarPosition(1, moved);
        op.processEvents();
        return true;
    };
    if (!ftp.store(to.folder, remoteName, archive, archiveSize, 0, progress))
        return false;
    std::vector<RemoteEntry> after;
    if (!ftp.list(to.folder, after))
        return false;
    const RemoteEntry* stored = findEntry(after, remoteName, "file");
    // A file shorter than the archive on the server is a broken upload, not a delivery.
    const bool confirmed = stored && (stored->size < 0 || stored->size == archiveSize);
    op.setBarVisible(1, false);
    return confirmed;
}

} // namespace

FtpUpload::FtpUpload(RunOperator& op, const InstallSettings& install, TFTPdata& account)
    : m_op(op), m_install(install), m_account(account)
{
}

platform::Result<UploadOutcome> FtpUpload::UploadArchive(const QString& transferCode,
                                                         const QString& archivePath,
                                                         const QString& remoteName)
{
    // Check: the account, the archive and what the installation says of the connection.
    AccountService accounts(m_install, [this] { m_op.processEvents(); });
    accounts.limits = accountLimits;
    if (const platform::Status fetched = accounts.FetchFtpAccount(m_account); !fetched)
        return fetched;
    const qint64 archiveSize = LocalFileSize(archivePath);
    if (m_account.streznik.isEmpty() && !accounts.answered())
        m_op.addProgressLine(kNoAccountService);
    if (m_account.streznik.isEmpty() || archiveSize < 0)
        return UploadOutcome{};

    m_op.addProgressLine(kStarting);
    m_op.processEvents();

    const platform::Result<ScrambleKey> key = m_install.scrambleKey();
    if (!key)
        return key.status();
    Destination to;
    to.serviceFolder = UnscrambleText(transferCode, *key);
    to.parent = m_account.root.isEmpty() ? QStringList() : QStringList{m_account.root};
    to.folder = to.parent + QStringList{to.serviceFolder};
    const platform::Result<int> port =
        parsePort(m_account.vrata, QStringLiteral("Številka vrat strežnika FTP"));
    if (!port)
        return port.status();
    const platform::Result<FtpTlsMode> tlsMode = m_install.ftpTls();
    if (!tlsMode)
        return tlsMode.status();

    // Build: one control connection, closed (QUIT) before the last progress line.
    std::optional<FtpSession> connection;
    FtpSession& ftp = connection.emplace([this] { m_op.processEvents(); });
    const FtpLogin login{m_account.streznik, *port, m_account.prijava, m_account.geslo, *tlsMode};
    if (const platform::Status opened = ftp.open(login, limits, TlsPolicy{m_install.caBundle()});
        !opened)
        return opened;

    m_op.setBarVisible(1, false);
    m_op.setBarVisible(2, false);
    m_op.setBarMaximum(1, archiveSize);
    m_op.processEvents();

    // Perform: log in, find the folder, read its address file, store, confirm.
    m_op.addProgressLine(kLoggingIn);
    m_op.processEvents();
    if (const NetError loggedIn = ftp.login(); !loggedIn) {
        // With FtpTls=try an untrusted certificate is not a reason to go on without TLS: the
        // installation's settings decide, and the clerk's support must know which ones.
        const QString why =
            loggedIn.kind == NetErrorKind::CertificateUntrusted && *tlsMode == FtpTlsMode::Try
                ? kUntrustedOffer
                : describeNetError(loggedIn);
        return platform::Status::error(("Prijava na strežnik FTP ni uspela. " + why).toStdString());
    }

    UploadOutcome outcome;
    outcome.confirmed = storeAndConfirm(ftp, m_op, to, archivePath, remoteName, archiveSize,
                                        outcome.notificationAddress);
    connection.reset();

    // Tell: the last progress line; the caller tells the outcome.
    m_op.addProgressLine(kFinished);
    m_op.processEvents();
    return outcome;
}

qint64 LocalFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace tovo
