/*
 * Asks the update server whether a newer version exists and downloads its files. The constructor
 * and useProxy only gather settings and keep a configuration error in m_configError; check and
 * checkMsi both lead to checkAt, which reports that error before any request is sent. checkAt then
 * loads the keys, fetches the description, has it verified and judges its kind and version. A
 * caller passes the files of the returned UpdateInfo to download one by one, and downloadFaultText
 * turns a failed result into words for the operator. useProxy has to come before the requests that
 * are to use the proxy.
 */
#include "tovo/update/UpdateService.h"

#include "tovo/core/InstallSettings.h"
#include "tovo/net/HttpGet.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

namespace tovo {

namespace {

// An information file is a few hundred bytes; nothing near this size is one.
constexpr qint64 kMaxInfoBytes = 64 * 1024;

// A GET over http or https only; redirections are followed within those two (the
// signature, not the address, decides what is trusted), but never from https to http.
constexpr int kMaxRedirects = 3;

} // namespace

// Does not fail by itself: a missing address or key is remembered for checkAt, the address first
// if both are wrong. The key setting is stored as text and read only at each check.
UpdateService::UpdateService(const InstallSettings& install, QString programFolder,
                             QString ownVersion)
    : m_programFolder(std::move(programFolder)), m_caBundle(install.caBundle()),
      m_ownVersion(std::move(ownVersion))
{
    const auto url = install.updateInfoUrl();
    const auto key = install.updatePublicKey();
    if (!url)
        m_configError = url.status();
    else if (!key)
        m_configError = key.status();
    else {
        m_infoUrl = url->trimmed();
        m_keySetting = *key;
    }
}

void UpdateService::useProxy(const platform::Result<ProxyPolicy>& proxy)
{
    if (!proxy) {
        // A Status is true when it holds no error, so the proxy's reason is stored only if no
        // earlier one is there; a missing address or key stays the reported cause.
        if (m_configError)
            m_configError = proxy.status();
        return;
    }
    m_proxy = *proxy;
}

platform::Result<std::optional<UpdateInfo>>
UpdateService::check(const std::function<void()>& pump) const
{
    return checkAt(m_infoUrl, false, pump);
}

platform::Result<std::optional<UpdateInfo>>
UpdateService::checkMsi(const std::function<void()>& pump) const
{
    // The address is built before m_configError is looked at, so m_infoUrl may still be empty
    // here; checkAt returns the error before it uses the address.
    return checkAt(fileUrl(QLatin1String(kMsiUpdateInfoFileName)), true, pump);
}

platform::Result<std::optional<UpdateInfo>>
UpdateService::checkAt(const QString& url, bool msi, const std::function<void()>& pump) const
{
    if (!m_configError)
        return m_configError;
    // Reading the keys first means that an unusable key setting fails the check without any
    // network traffic.
    const auto keys = loadUpdateKeys(m_keySetting, m_programFolder);
    if (!keys)
        return keys.status();

    HttpGet request;
    request.url = url;
    request.limits = checkLimits;
    request.tls = TlsPolicy{m_caBundle};
    request.proxy = m_proxy;
    request.maxRedirects = kMaxRedirects;
    request.sizeCap = kMaxInfoBytes;
    const platform::Result<HttpReply> reply = httpGet(request, pump);
    if (!reply)
        return reply.status();
    // There are two levels of failure: the Result itself, handled above, and a network error
    // inside a reply that did come back. Both must be ruled out before the status and the body
    // mean anything.
    if (reply->error.failed())
        return platform::Status::error(describeNetError(reply->error).toStdString());
    if (msi && (reply->status == 404 || reply->status == 410))
        return platform::Status::error(kNoMsiPublished.toStdString());
    if (reply->status != 200)
        return platform::Status::error("Strežnik za nadgradnjo je odgovoril z napako " +
                                       std::to_string(reply->status) + ".");

    const auto info = readSignedUpdateInfo(reply->body, *keys, QDateTime::currentDateTimeUtc());
    if (!info)
        return info.status();
    // The kind of file is checked before the version: a file that is not what its name says
    // is refused whatever version it names.
    if (msi) {
        if (const auto package = msiPackageOf(*info); !package)
            return package.status();
    } else if (const platform::Status files = programFilesOf(*info); !files) {
        return files;
    }
    // Equal and older versions give an empty optional, which is a success without an update and
    // not a failure. A description of program files may name no file and ends here too, while
    // msiPackageOf has already refused an empty one.
    if (compareVersions(info->version, m_ownVersion) <= 0 || info->files.isEmpty())
        return std::optional<UpdateInfo>();
    return std::optional<UpdateInfo>(*info);
}

UpdateService::FileResult UpdateService::download(const UpdateFile& file, const QString& target,
                                                  TransferProgress progress) const
{
    // The outcome starts as Failed, so the early returns below need to set only what else is
    // known. `target` is not removed after a failure, and the caller may find an empty or partial
    // file there.
    FileResult result;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.writeFailed = true;
        return result;
    }
    HttpGet request;
    request.url = fileUrl(file.name);
    request.limits = fileLimits;
    request.tls = TlsPolicy{m_caBundle};
    request.proxy = m_proxy;
    request.maxRedirects = kMaxRedirects;
    // The signed size is the limit: a longer body shows up as `overflow`. A shorter one is not
    // noticed here and has to be caught by the caller's check of size and checksum.
    request.sizeCap = file.size;
    request.file = &out;
    request.failOnHttpError = true;
    request.progress = std::move(progress);
    const platform::Result<HttpReply> reply = httpGet(request);
    if (!reply)
        return result;
    result.error = reply->error;
    result.status = reply->status;
    bool writeFailed = reply->writeFailed;
    // QFile buffers its writes, so a full disk may show only at the flush; without this test such
    // a file could count as Downloaded.
    if (!out.flush())
        writeFailed = true;
    out.close();
    result.writeFailed = writeFailed;

    // The first case that fits wins. A 404 is Missing whatever error comes with it, and an
    // overflow is TooLarge even if a write failed as well. Downloaded needs status 200 exactly, so
    // any other status without an error ends as Failed.
    if (result.status == 404 || result.status == 410)
        result.outcome = FileOutcome::Missing;
    else if (result.error.kind == NetErrorKind::Cancelled)
        result.outcome = FileOutcome::Cancelled;
    else if (reply->overflow)
        result.outcome = FileOutcome::TooLarge;
    else if (result.error.ok() && result.status == 200 && !writeFailed)
        result.outcome = FileOutcome::Downloaded;
    else
        result.outcome = FileOutcome::Failed;
    return result;
}

// Replaces everything after the last "/" of the information file's address: ".../v3/tovo.inf" and
// "Vrn Mail.exe" give ".../v3/Vrn%20Mail.exe". The encoding keeps characters such as "#" or "?" in
// a name from being read as parts of the address.
QString UpdateService::fileUrl(const QString& name) const
{
    const qsizetype slash = m_infoUrl.lastIndexOf(u'/');
    return m_infoUrl.left(slash + 1) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// The order of the tests picks the cause to show: a failed write is named before a network error
// that may accompany it, and an HTTP status before the general network text. The last line serves
// results that carry no cause at all, such as a request that gave no reply.
QString downloadFaultText(const UpdateService::FileResult& result, const QString& name)
{
    if (result.outcome == UpdateService::FileOutcome::TooLarge)
        return QStringLiteral("Datoteka %1 se ne ujema s podpisanim opisom nadgradnje.").arg(name) +
               kUpgradeUnchanged;
    if (result.writeFailed)
        return QStringLiteral("Datoteke %1 ni mogoče shraniti v mapo za nadgradnjo.").arg(name) +
               kUpgradeNotDone;
    if (result.error.kind == NetErrorKind::HttpError)
        return QStringLiteral("Strežnik datoteke %1 ni poslal (napaka %2).")
                   .arg(name)
                   .arg(result.status) +
               kUpgradeNotDone;
    if (result.error.failed())
        return describeNetError(result.error) + kUpgradeNotDone;
    return QStringLiteral("Povezava s strežnikom je bila prekinjena.") + kUpgradeNotDone;
}

} // namespace tovo
