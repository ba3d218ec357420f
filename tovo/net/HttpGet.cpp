/*
 * Performs a single GET on a curl session of its own and gathers the outcome in an HttpReply.
 * Setup problems come back as a failed Result, while anything that goes wrong during the request
 * is found in the reply's `error`. The body goes to exactly one sink, the caller's file or memory,
 * and that sink also tells whether the size cap was passed.
 */
#include "tovo/net/HttpGet.h"

#include "tovo/net/CurlEasy.h"

namespace tovo {

platform::Result<HttpReply> httpGet(const HttpGet& request, const EventPump& pump)
{
    curl::Session session(pump);
    if (const platform::Status configured =
            session.configure(request.limits, request.tls, request.proxy);
        !configured)
        return configured;
    CURL* easy = session.easy();
    const QByteArray url = request.url.toUtf8();
    session.setUrl(url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!request.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.constData());
    if (request.maxRedirects > 0) {
        // A redirection stays within http and https, and one of an https request within
        // https: whoever sits on the line could answer at a plain address.
        const bool secure = request.url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    } else {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (request.failOnHttpError)
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L); // no error page into the file

    HttpReply reply;
    curl::BodySink memory(static_cast<qsizetype>(request.sizeCap));
    std::optional<curl::FileSink> file;
    if (request.file)
        file.emplace(*request.file, request.sizeCap).attach(easy);
    else
        memory.attach(easy);
    // curl is handed a pointer to this copy, so it has to live until perform() returns.
    TransferProgress progress = request.progress;
    if (progress)
        curl::attachProgress(easy, &progress);

    reply.error = session.perform();
    reply.status = reply.error.reply;
    // With a file the reply's `body` stays empty. Both flags are read from the sink because the
    // error kind alone does not tell a body that is too long from one that could not be written.
    if (file) {
        reply.overflow = file->overflow;
        reply.writeFailed = file->writeFailed;
    } else {
        reply.overflow = memory.overflow;
        reply.body = std::move(memory.data);
    }
    return reply;
}

} // namespace tovo
