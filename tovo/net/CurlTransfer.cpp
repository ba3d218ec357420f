/*
 * Runs blocking libcurl requests without freezing the caller's event loop. A caller configures a
 * session, sets the request's address and options on easy(), attaches a sink and perhaps progress,
 * then calls perform(), which alternates short network waits with the pump. During those turns
 * libcurl calls back into the sink, and a refused chunk comes back as the request's result code.
 * The handle stores raw pointers to the sink, the progress function and the CA blob, so each must
 * outlive the requests that use it.
 */
#include "tovo/net/CurlTransfer.h"

#include <QFile>

#include <mutex>

namespace tovo {

namespace {

// How long one wait for the network may last before the window gets its turn again.
constexpr int kPumpMilliseconds = 40;

// The constructor calls this before it makes any handle; call_once makes a second thread wait
// until the first has finished.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendToSink(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    // A chunk is taken whole or not at all: with cap 100 and 90 bytes held, 10 more fit, but 20
    // are refused and data stays at 90.
    if (sink->data.size() + static_cast<qsizetype>(bytes) > sink->cap) {
        sink->overflow = true;
        return 0; // ends the request with CURLE_WRITE_ERROR
    }
    sink->data.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const auto bytes = static_cast<qint64>(size * count);
    if (sink->written + bytes > sink->cap) {
        sink->overflow = true;
        return 0;
    }
    // After a short write the device may hold part of the chunk, yet `written` counts complete
    // chunks only.
    if (sink->file.write(data, bytes) != bytes) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += bytes;
    return size * count;
}

// A request moves its data one way, so the sums are the bytes of its one transfer.
int reportProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                   curl_off_t upNow)
{
    // An upload at 300 of 1000 bytes has zero download counts, so the function gets (300, 1000).
    // Its true becomes 0, which lets curl go on.
    auto* progress = static_cast<TransferProgress*>(user);
    return (*progress)(static_cast<qint64>(downNow + upNow),
                       static_cast<qint64>(downTotal + upTotal))
               ? 0
               : 1;
}

// `ok` tells an empty file from one that could not be opened, as both give an empty array.
QByteArray readWhole(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

} // namespace

CurlSession::CurlSession(std::function<void()> pump) : m_pump(std::move(pump))
{
    // Handles that could not be made stay null here; perform() reports them as CURLE_FAILED_INIT.
    initialiseCurlOnce();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
}

CurlSession::~CurlSession()
{
    // The multi handle owns the open connections; closing it ends them (an FTP QUIT).
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_easy)
        curl_easy_cleanup(m_easy);
}

platform::Status CurlSession::configure(const NetworkLimits& limits, const TlsPolicy& tls)
{
    // Without this libcurl may time name lookups with SIGALRM, which is unsuitable in a threaded
    // program.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT, limits.totalSeconds);
    if (limits.stallSeconds > 0) {
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
        // A server that stops answering commands is as stuck as a stalled transfer.
        curl_easy_setopt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.stallSeconds);
    }

    // Two separate checks: the first wants a chain to a known authority, the second, with value 2,
    // a certificate issued for the host name.
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The lower 16 bits carry the minimum and the upper ones the maximum: TLS 1.2 is 6, the
    // default maximum 65536, together 65542.
    curl_easy_setopt(m_easy, CURLOPT_SSLVERSION, tls.minVersion | CURL_SSLVERSION_MAX_DEFAULT);

    if (!tls.extraCaBundle.isEmpty()) {
        // CURLOPT_CAINFO would replace the system's authorities; one blob of both keeps
        // them and adds the installation's own.
        bool ok = false;
        const QByteArray extra = readWhole(tls.extraCaBundle, &ok);
        if (!ok)
            return platform::Status::error("Datoteke z overitelji (CaBundle) " +
                                           tls.extraCaBundle.toStdString() +
                                           " ni mogoče prebrati.");
        // Where curl names no system bundle, the append below would otherwise add to the blob of
        // an earlier configure().
        m_caBlob.clear();
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info && info->cainfo) {
            bool systemOk = false;
            m_caBlob = readWhole(QString::fromLocal8Bit(info->cainfo), &systemOk);
            // Keeps the first PEM header of the extra bundle on its own line if the system's file
            // lacks a final newline.
            m_caBlob.append('\n');
        }
        m_caBlob.append(extra);
        // NOCOPY makes curl keep the pointer, so m_caBlob must not change while a request runs;
        // the struct itself may be a local.
        curl_blob blob{m_caBlob.data(), static_cast<size_t>(m_caBlob.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(m_easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    return {};
}

CURLcode CurlSession::perform()
{
    if (!m_easy || !m_multi)
        return CURLE_FAILED_INIT;
    // Also fails when the pump starts another perform() on this session during the loop, since the
    // handle is still attached.
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        return CURLE_FAILED_INIT;

    CURLcode result = CURLE_OK;
    int running = 1;
    while (running) {
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        // Returns early on network activity, so 40 ms is the longest wait, not a fixed pace.
        curl_multi_poll(m_multi, nullptr, 0, kPumpMilliseconds, nullptr);
        if (m_pump)
            m_pump();
    }
    int left = 0;
    // A running count of 0 says only that the request ended; its outcome is in this message, which
    // must be read before the handle is removed.
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy)
            result = msg->data.result;
    }
    // Detaching allows the next perform() to add the handle again, while open connections stay
    // with the multi handle for reuse.
    curl_multi_remove_handle(m_multi, m_easy);
    if (m_pump)
        m_pump();
    return result;
}

// The handle keeps `this` after the request, so a sink must not move or die before another is
// attached or the handle is done.
void BodySink::attach(CURL* easy)
{
    data.clear();
    overflow = false;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendToSink);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void FileSink::attach(CURL* easy)
{
    // Only the counters restart; the device's position and contents stay as they are.
    written = 0;
    overflow = writeFailed = false;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void attachProgress(CURL* easy, TransferProgress* progress)
{
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &reportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, progress);
    // Curl calls the progress function only when NOPROGRESS is 0; its default is 1.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

// Meant for failures: CURLE_OK would reach the default branch and read as an error.
QString describeCurlError(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Imena strežnika ni mogoče razrešiti.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Povezave s strežnikom ni mogoče vzpostaviti.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Strežnik se ni odzval v predpisanem času.");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Strežnik je zavrnil prijavo (uporabniško ime ali geslo).");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return QStringLiteral("Potrdila strežnika ni mogoče preveriti.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Varne povezave (TLS) s strežnikom ni mogoče vzpostaviti.");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Strežnik ne omogoča varne povezave (TLS).");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Povezava s strežnikom je bila prekinjena.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return QStringLiteral("Strežnik je odgovoril nepričakovano.");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("Strežnik je zavrnil dostop.");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("Strežnik je zavrnil shranjevanje datoteke.");
    case CURLE_READ_ERROR:
        return QStringLiteral("Datoteke ni mogoče prebrati.");
    // Both sinks end here for an oversized reply and for a failed write; their flags tell which it
    // was.
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Odgovor strežnika je prevelik ali ga ni mogoče shraniti.");
    default:
        // curl's own text of a code names the kind of failure only, never a host or user.
        return QStringLiteral("Napaka omrežne povezave: ") +
               QString::fromUtf8(curl_easy_strerror(code));
    }
}

} // namespace tovo
