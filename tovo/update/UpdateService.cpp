#include "tovo/update/UpdateService.h"

#include "tovo/core/InstallSettings.h"

#include <QFile>
#include <QUrl>

namespace tovo {

namespace {

// An information file is a few hundred bytes; nothing near this size is one.
constexpr qsizetype kMaxInfoBytes = 64 * 1024;

// A GET over http or https only; redirections are followed within those two (the
// signature, not the address, decides what is trusted).
void prepareGet(CURL* easy, const QByteArray& url)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 3L);
}

} // namespace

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

platform::Result<std::optional<UpdateInfo>>
UpdateService::check(const std::function<void()>& pump) const
{
    if (!m_configError)
        return m_configError;
    const auto key = loadUpdateKey(m_keySetting, m_programFolder);
    if (!key)
        return key.status();

    CurlSession session(pump);
    if (auto configured = session.configure(checkLimits, TlsPolicy{m_caBundle}); !configured)
        return configured;
    const QByteArray url = m_infoUrl.toUtf8();
    prepareGet(session.easy(), url);
    BodySink body(kMaxInfoBytes);
    body.attach(session.easy());
    const CURLcode code = session.perform();
    if (code != CURLE_OK)
        return platform::Status::error(describeCurlError(code).toStdString());
    long status = 0;
    curl_easy_getinfo(session.easy(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return platform::Status::error("Strežnik za nadgradnjo je odgovoril z napako " +
                                       std::to_string(status) + ".");

    const auto info = readSignedUpdateInfo(body.data, *key);
    if (!info)
        return info.status();
    if (compareVersions(info->version, m_ownVersion) <= 0 || info->files.isEmpty())
        return std::optional<UpdateInfo>();
    return std::optional<UpdateInfo>(*info);
}

UpdateService::FileResult UpdateService::download(const UpdateFile& file, const QString& target,
                                                  TransferProgress progress) const
{
    FileResult result;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.writeFailed = true;
        return result;
    }
    CurlSession session;
    if (!session.configure(fileLimits, TlsPolicy{m_caBundle}))
        return result;
    const QByteArray url = fileUrl(file.name).toUtf8();
    prepareGet(session.easy(), url);
    curl_easy_setopt(session.easy(), CURLOPT_FAILONERROR, 1L); // no error page into the file
    FileSink sink(out, file.size);
    sink.attach(session.easy());
    if (progress)
        attachProgress(session.easy(), &progress);
    result.code = session.perform();
    curl_easy_getinfo(session.easy(), CURLINFO_RESPONSE_CODE, &result.status);
    if (!out.flush())
        sink.writeFailed = true;
    out.close();
    result.writeFailed = sink.writeFailed;

    if (result.status == 404 || result.status == 410)
        result.outcome = FileOutcome::Missing;
    else if (result.code == CURLE_ABORTED_BY_CALLBACK)
        result.outcome = FileOutcome::Cancelled;
    else if (sink.overflow)
        result.outcome = FileOutcome::TooLarge;
    else if (result.code == CURLE_OK && result.status == 200 && !sink.writeFailed)
        result.outcome = FileOutcome::Downloaded;
    else
        result.outcome = FileOutcome::Failed;
    return result;
}

QString UpdateService::fileUrl(const QString& name) const
{
    const qsizetype slash = m_infoUrl.lastIndexOf(u'/');
    return m_infoUrl.left(slash + 1) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

} // namespace tovo
