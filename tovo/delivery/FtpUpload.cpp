#include "tovo/delivery/FtpUpload.h"

#include "platform/CodePage.h"
#include "platform/PlainName.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/core/UnscrambleText.h"
#include "tovo/delivery/AccountData.h"
#include "tovo/net/FtpSession.h"
#include "tovo/net/Port.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>

#include <array>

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

// What the server offers, from its FEAT reply.
struct ServerOffer
{
    bool mlst = false;          // typed listings with sizes
    bool restStream = false;    // a store may continue at an offset
    QByteArray checksumCommand; // "HASH", "XSHA256", ...; empty: none
    QByteArray algorithm;       // "SHA-256", "SHA-1", "MD5", "CRC32"
};

ServerOffer readOffer(const QStringList& features)
{
    ServerOffer offer;
    QStringList hashAlgorithms;
    QStringList commands;
    for (const QString& feature : features) {
        const QString keyword = feature.section(u' ', 0, 0);
        if (keyword == u"MLST")
            offer.mlst = true;
        else if (keyword == u"REST" && feature.section(u' ', 1).trimmed().toUpper() == u"STREAM")
            offer.restStream = true;
        else if (keyword == u"HASH")
            for (QString name : feature.section(u' ', 1).split(u';', Qt::SkipEmptyParts))
                hashAlgorithms << name.remove(u'*').trimmed().toUpper();
        commands << keyword;
    }
    // The strongest offered, HASH before its older single-algorithm forms.
    const struct
    {
        const char* algorithm;
        const char* command;
    } choices[] = {{"SHA-256", "XSHA256"}, {"SHA-1", "XSHA1"}, {"MD5", "XMD5"}, {"CRC32", "XCRC"}};
    for (const auto& choice : choices) {
        const QString algorithm = QString::fromLatin1(choice.algorithm);
        if (algorithm != u"CRC32" && hashAlgorithms.contains(algorithm)) {
            offer.checksumCommand = "HASH";
            offer.algorithm = choice.algorithm;
            return offer;
        }
        if (commands.contains(QString::fromLatin1(choice.command))) {
            offer.checksumCommand = choice.command;
            offer.algorithm = choice.algorithm;
            return offer;
        }
    }
    return offer;
}

// The CRC-32 of ZIP and XCRC.
quint32 crc32Update(quint32 crc, const char* data, qint64 size)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 k = 0; k < size; ++k)
        crc = table[(crc ^ static_cast<unsigned char>(data[k])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The local archive's checksum in lower-case hex; empty when it cannot be read.
QByteArray localChecksum(const QString& path, const QByteArray& algorithm, RunOperator& op)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const bool crc = algorithm == "CRC32";
    const QCryptographicHash::Algorithm kind = algorithm == "SHA-256" ? QCryptographicHash::Sha256
                                               : algorithm == "SHA-1" ? QCryptographicHash::Sha1
                                                                      : QCryptographicHash::Md5;
    QCryptographicHash hash(kind);
    quint32 sum = 0;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            return QByteArray();
        if (read == 0)
            break;
        if (crc)
            sum = crc32Update(sum, chunk.constData(), read);
        else
            hash.addData(QByteArrayView(chunk.constData(), read));
        op.processEvents();
    }
    return crc ? QByteArray::number(sum, 16).rightJustified(8, '0') : hash.result().toHex();
}

// How the operator reads a confirmation.
QString confirmationText(const QString& confirmedBy)
{
    if (confirmedBy == u"MLSD")
        return QStringLiteral("z imenom in velikostjo v seznamu");
    if (confirmedBy == u"SIZE")
        return QStringLiteral("z velikostjo datoteke");
    if (confirmedBy == u"NLST")
        return QStringLiteral("z imenom v seznamu");
    return QStringLiteral("z ") + confirmedBy;
}

// What one logged-in try ended with.
enum class TryEnd
{
    Confirmed,
    NotConfirmed,  // told or silent; a new try would not mend it
    MissingFolder, // "Izhodna mapa ne obstaja!" shown
    Failed,        // the connection failed; a new try may mend it
};

// What the tries of one upload carry from one to the next.
struct Memory
{
    bool started = false;     // the lines of a logged-in upload have been shown
    bool addressRead = false; // the notification address file has been looked for
    bool partStored = false;  // this upload has stored into its temporary file
    bool renameSent = false;  // this upload has asked for the rename
    int checksumMismatches = 0;
    QByteArray localDigest; // of the archive, made once when first needed
    QByteArray knownSha256; // the archive's SHA-256 as the run made it; empty: none
};

const QString kChecksumDiffers = QStringLiteral(
    "Kontrolna vsota arhiva na strežniku (%1) se tudi po ponovnem prenosu ne ujema z arhivom na "
    "tem računalniku.");

// One try over one logged-in connection.
class UploadTry
{
public:
    UploadTry(FtpSession& ftp, RunOperator& op, const Destination& to, const QString& archivePath,
              const QString& remoteName, qint64 archiveSize, UploadOutcome& outcome, Memory& memory)
        : ftp(ftp), op(op), to(to), archivePath(archivePath), remoteName(remoteName),
          partName(remoteName + QStringLiteral(".part")), archiveSize(archiveSize),
          outcome(outcome), memory(memory)
    {
    }

    TryEnd run();
    // Removes the temporary file, where the connection still allows it.
    void removePart() { (void)ftp.remove(to.folder, partName); }

    NetError error;                // of a Failed try
    bool checksumDiffered = false; // the last confirmation failed on the checksum alone

private:
    TryEnd failed(const NetError& why)
    {
        error = why;
        return TryEnd::Failed;
    }
    NetError look();
    bool has(const QString& name) const;
    NetError sizeOf(const QString& name, qint64& size, QString& how);
    TryEnd confirm(const QString& name, bool withChecksum);
    TryEnd store();
    TryEnd rename();

    FtpSession& ftp;
    RunOperator& op;
    const Destination& to;
    const QString& archivePath;
    const QString& remoteName;
    const QString partName;
    const qint64 archiveSize;
    UploadOutcome& outcome;
    Memory& memory;
    ServerOffer offer;
    std::vector<RemoteEntry> entries; // with MLST
    QStringList names;                // without
};

// The folder's entries now: the typed listing, or the name list of a server without MLST.
NetError UploadTry::look()
{
    return offer.mlst ? ftp.list(to.folder, entries) : ftp.names(to.folder, names);
}

bool UploadTry::has(const QString& name) const
{
    return offer.mlst ? findEntry(entries, name, "file") != nullptr : names.contains(name);
}

// The size the server gives for `name` after look(): from the listing, or by SIZE; -1
// when it gives none, -2 when there is no such file. `how` names the source.
NetError UploadTry::sizeOf(const QString& name, qint64& size, QString& how)
{
    if (offer.mlst) {
        const RemoteEntry* entry = findEntry(entries, name, "file");
        size = entry ? entry->size : -2;
        how = QStringLiteral("MLSD");
        return {};
    }
    if (!has(name)) {
        size = -2;
        how = QStringLiteral("NLST");
        return {};
    }
    const NetError asked = ftp.size(to.folder, name, size);
    if (asked && size >= 0) {
        how = QStringLiteral("SIZE");
        return asked;
    }
    if (!asked && mayPass(asked))
        return asked;
    // A server without SIZE: the name in the list is all there is.
    size = -1;
    how = QStringLiteral("NLST");
    return {};
}

// Confirms that `name` holds the archive: by its size, then by the server's checksum where
// it offers one.
TryEnd UploadTry::confirm(const QString& name, bool withChecksum)
{
    checksumDiffered = false;
    if (const NetError looked = look(); !looked)
        return failed(looked);
    qint64 size = -2;
    QString how;
    if (const NetError sized = sizeOf(name, size, how); !sized)
        return failed(sized);
    // A server that gives no size is taken at its listing, as it always was.
    if (size == -2 || (size >= 0 && size != archiveSize))
        return TryEnd::NotConfirmed;
    outcome.listedBy = how;
    if (withChecksum && !offer.checksumCommand.isEmpty()) {
        QByteArray remote;
        const NetError asked =
            ftp.checksum(to.folder, name, offer.checksumCommand, offer.algorithm, remote);
        if (!asked && mayPass(asked))
            return failed(asked);
        if (asked && !remote.isEmpty()) {
            if (memory.localDigest.isEmpty())
                memory.localDigest = offer.algorithm == "SHA-256" && !memory.knownSha256.isEmpty()
                                         ? memory.knownSha256
                                         : localChecksum(archivePath, offer.algorithm, op);
            if (remote != memory.localDigest) {
                checksumDiffered = true;
                return TryEnd::NotConfirmed;
            }
            how = QString::fromLatin1(offer.algorithm);
        }
        // A checksum the server announced but did not give leaves the size's word.
    }
    outcome.confirmedBy = how;
    return TryEnd::Confirmed;
}

// Stores the archive as the temporary file: continuing a part that an earlier try of this
// upload left, where the server allows it; otherwise from the start.
TryEnd UploadTry::store()
{
    qint64 offset = 0;
    if (memory.partStored && has(partName)) {
        qint64 partSize = -2;
        QString how;
        if (const NetError sized = sizeOf(partName, partSize, how); !sized)
            return failed(sized);
        if (partSize == archiveSize)
            return TryEnd::Confirmed; // whole already: the confirmation decides
        if (partSize > archiveSize) {
            if (const NetError removed = ftp.remove(to.folder, partName); !removed)
                return failed(removed);
        } else if (partSize > 0 && offer.restStream) {
            offset = partSize;
        }
    }
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly) || !archive.seek(offset))
        return TryEnd::NotConfirmed;
    const TransferProgress progress = [this](qint64 moved, qint64) {
        op.setBarPosition(1, moved);
        op.processEvents();
        return true;
    };
    memory.partStored = true;
    if (const NetError stored =
            ftp.store(to.folder, partName, archive, archiveSize, offset, progress);
        !stored)
        return failed(stored);
    return TryEnd::Confirmed;
}

// Puts the confirmed temporary file under the final name. A server that will not rename
// onto an existing file gets that file deleted first.
TryEnd UploadTry::rename()
{
    memory.renameSent = true;
    NetError renamed = ftp.rename(to.folder, partName, remoteName);
    if (!renamed && !mayPass(renamed)) {
        if (const NetError looked = look(); !looked)
            return failed(looked);
        if (!has(remoteName) || !has(partName))
            return TryEnd::NotConfirmed;
        if (const NetError removed = ftp.remove(to.folder, remoteName); !removed)
            return mayPass(removed) ? failed(removed) : TryEnd::NotConfirmed;
        renamed = ftp.rename(to.folder, partName, remoteName);
    }
    if (!renamed)
        return mayPass(renamed) ? failed(renamed) : TryEnd::NotConfirmed;
    return TryEnd::Confirmed;
}

TryEnd UploadTry::run()
{
    QStringList features;
    if (const NetError asked = ftp.features(features); !asked) {
        if (mayPass(asked))
            return failed(asked);
        features.clear(); // a server without FEAT offers nothing beyond the basics
    }
    offer = readOffer(features);

    // The service folder: in the typed listing of its parent, or by changing into it.
    if (!platform::isPlainName(to.serviceFolder.toStdString())) {
        op.showMessage(kNoServiceFolder);
        return TryEnd::MissingFolder;
    }
    if (offer.mlst) {
        std::vector<RemoteEntry> parent;
        if (const NetError listed = ftp.list(to.parent, parent); !listed)
            return failed(listed);
        if (!findEntry(parent, to.serviceFolder, "dir")) {
            op.showMessage(kNoServiceFolder);
            return TryEnd::MissingFolder;
        }
    } else if (const NetError entered = ftp.enter(to.folder); !entered) {
        if (mayPass(entered))
            return failed(entered);
        op.showMessage(kNoServiceFolder);
        return TryEnd::MissingFolder;
    }
    if (const NetError looked = look(); !looked)
        return failed(looked);
    if (!memory.started) {
        memory.started = true;
        op.addProgressLine(kLoggedIn);
        op.processEvents();
        op.setBarPosition(1, 0);
        op.setBarVisible(1, true);
        op.addProgressLine(kTransferring);
        op.processEvents();
    }

    const QString addressFile = to.serviceFolder + QStringLiteral(".mail");
    if (!memory.addressRead) {
        if (has(addressFile)) {
            QByteArray bytes;
            if (const NetError read =
                    ftp.download(to.folder, addressFile, bytes, kMaxAddressFileBytes);
                !read)
                return mayPass(read) ? failed(read) : TryEnd::NotConfirmed;
            outcome.notificationAddress = addressList(bytes);
        }
        memory.addressRead = true;
    }

    // A rename whose reply was lost: the final name holds the archive, the part is gone.
    if (memory.renameSent && !has(partName) && has(remoteName)) {
        const TryEnd confirmed = confirm(remoteName, true);
        if (confirmed != TryEnd::NotConfirmed)
            return confirmed;
    }

    for (;;) {
        if (const TryEnd stored = store(); stored != TryEnd::Confirmed)
            return stored;
        const TryEnd checked = confirm(partName, true);
        if (checked == TryEnd::Failed)
            return checked;
        if (checked == TryEnd::Confirmed)
            break;
        // A part that is not the archive is never renamed. A checksum that differs earns one
        // more store from the start; a size that differs ends the upload.
        removePart();
        memory.partStored = false;
        if (!checksumDiffered)
            return TryEnd::NotConfirmed;
        if (++memory.checksumMismatches >= 2) {
            op.showMessage(kChecksumDiffers.arg(QString::fromLatin1(offer.algorithm)));
            return TryEnd::NotConfirmed;
        }
        if (const NetError looked = look(); !looked)
            return failed(looked);
    }
    const QString partCheck = outcome.confirmedBy;

    if (const TryEnd renamed = rename(); renamed != TryEnd::Confirmed)
        return renamed;
    const TryEnd checked = confirm(remoteName, false);
    if (checked != TryEnd::Confirmed)
        return checked;
    // The part must be gone: a server that copied instead of renaming has not put it in place.
    if (has(partName))
        return TryEnd::NotConfirmed;
    // The checksum of the part confirmed the content; the listing confirms the name.
    outcome.confirmedBy = partCheck;
    return TryEnd::Confirmed;
}

} // namespace

FtpUpload::FtpUpload(RunOperator& op, const InstallSettings& install, FtpAccount& account)
    : m_op(op), m_install(install), m_account(account)
{
}

platform::Result<UploadOutcome> FtpUpload::UploadArchive(const QString& transferCode,
                                                         const QString& archivePath,
                                                         const QString& remoteName)
{
    m_outcome = UploadOutcome{};
    const EventPump pump = [this] { m_op.processEvents(); };
    const auto announce = [this](const QString& line) { m_op.announceRetry(line); };
    const RetryWait wait =
        retryWait ? retryWait
                  : RetryWait([pump](double seconds) { waitProcessingEvents(seconds, pump); });

    // Check: the account, the archive and what the installation says of the connection.
    AccountService accounts(m_install, pump);
    accounts.limits = accountLimits;
    accounts.retry = retry;
    accounts.announce = announce;
    accounts.wait = wait;
    if (const platform::Status fetched = accounts.FetchFtpAccount(m_account); !fetched)
        return fetched;
    const qint64 archiveSize = LocalFileSize(archivePath);
    if (m_account.host.isEmpty() && !accounts.answered()) {
        m_op.addProgressLine(kNoAccountService);
        m_outcome.retriesUsedUp = accounts.retriesUsedUp();
    }
    if (m_account.host.isEmpty() || archiveSize < 0)
        return m_outcome;

    m_op.addProgressLine(kStarting);
    m_op.processEvents();

    const platform::Result<ScrambleKey> key = m_install.scrambleKey();
    if (!key)
        return key.status();
    Destination to;
    to.serviceFolder = UnscrambleText(transferCode, *key);
    to.parent = m_account.folder.isEmpty() ? QStringList() : QStringList{m_account.folder};
    to.folder = to.parent + QStringList{to.serviceFolder};
    const platform::Result<int> port =
        parsePort(m_account.port, QStringLiteral("Številka vrat strežnika FTP"));
    if (!port)
        return port.status();
    const platform::Result<FtpTlsMode> tlsMode = m_install.ftpTls();
    if (!tlsMode)
        return tlsMode.status();
    const FtpLogin login{m_account.host, *port, m_account.user, m_account.password, *tlsMode};

    m_op.setBarVisible(1, false);
    m_op.setBarVisible(2, false);
    m_op.setBarMaximum(1, archiveSize);
    m_op.processEvents();

    // Perform: each try on a connection of its own (closed with QUIT before the next),
    // logging in, finding the folder, reading its address file, storing and confirming.
    RetryRun tries(retry, announce, wait);
    Memory memory;
    memory.knownSha256 = archiveSha256;
    TryEnd end = TryEnd::NotConfirmed;
    NetError lastFailure;
    for (;;) {
        std::optional<FtpSession> connection;
        FtpSession& ftp = connection.emplace(pump);
        if (const platform::Status opened =
                ftp.open(login, limits, TlsPolicy{m_install.caBundle()});
            !opened)
            return opened;
        m_op.addProgressLine(kLoggingIn);
        m_op.processEvents();
        m_outcome.tries = tries.tries();
        if (const NetError loggedIn = ftp.login(); !loggedIn) {
            if (tries.again(loggedIn))
                continue;
            m_outcome.retriesUsedUp = tries.usedUp();
            // With FtpTls=try an untrusted certificate is not a reason to go on without TLS:
            // the installation's settings decide, and the clerk's support must know which.
            const QString why =
                loggedIn.kind == NetErrorKind::CertificateUntrusted && *tlsMode == FtpTlsMode::Try
                    ? kUntrustedOffer
                    : describeNetError(loggedIn);
            return platform::Status::error(
                ("Prijava na strežnik FTP ni uspela. " + why).toStdString());
        }
        UploadTry attempt(ftp, m_op, to, archivePath, remoteName, archiveSize, m_outcome, memory);
        end = attempt.run();
        if (end == TryEnd::Failed && tries.again(attempt.error))
            continue;
        if (end == TryEnd::Failed) {
            lastFailure = attempt.error;
            m_outcome.retriesUsedUp = tries.usedUp();
        }
        // Nothing of a failed upload stays under the temporary name where it can be removed.
        if (end != TryEnd::Confirmed && memory.partStored)
            attempt.removePart();
        break;
    }
    m_outcome.confirmed = end == TryEnd::Confirmed;
    if (!m_outcome.confirmed)
        m_outcome.confirmedBy.clear();
    if (end == TryEnd::Confirmed || end == TryEnd::Failed)
        m_op.setBarVisible(1, false);

    // Tell: the last progress lines; the caller tells the outcome.
    if (m_outcome.confirmed)
        m_op.addProgressLine(QStringLiteral("Arhiv je na strežniku, preverjeno %1.")
                                 .arg(confirmationText(m_outcome.confirmedBy)));
    else if (m_outcome.retriesUsedUp)
        m_op.addProgressLine(QStringLiteral("Prenos ni uspel v nobenem od %1 poskusov. %2")
                                 .arg(m_outcome.tries)
                                 .arg(describeNetError(lastFailure)));
    m_op.addProgressLine(kFinished);
    m_op.processEvents();
    return m_outcome;
}

qint64 LocalFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace tovo
