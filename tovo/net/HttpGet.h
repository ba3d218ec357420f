#pragma once
// One HTTP or HTTPS GET with its limits, a cap on the reply's size, and the reply kept in
// memory or written into a file.

#include "platform/Status.h"
#include "tovo/net/NetTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace tovo {

struct HttpGet
{
    QString url; // http:// or https:// only
    NetworkLimits limits;
    TlsPolicy tls;
    ProxyPolicy proxy{};
    QByteArray userAgent;         // empty: the library's own
    int maxRedirects = 0;         // 0: a redirection is an answer of its own, never followed;
                                  // from https only to https (else InsecureRedirect)
    qint64 sizeCap = 64 * 1024;   // a longer body ends the request as ReplyTooLarge
    QIODevice* file = nullptr;    // an open file for the body; null keeps it in memory
    bool failOnHttpError = false; // a status of 400 or above ends the request as HttpError
    TransferProgress progress;    // may be empty
};

struct HttpReply
{
    NetError error;
    long status = 0;          // the HTTP status of the last answer; 0 when there was none
    QByteArray body;          // the body kept in memory
    bool overflow = false;    // the body was longer than sizeCap
    bool writeFailed = false; // the file could not be written
};

// Performs `request`; `pump` is called while it waits (may be empty, for example on a worker
// thread). A failed Result only when the request cannot be set up: an unreadable CA bundle.
platform::Result<HttpReply> httpGet(const HttpGet& request, const EventPump& pump = {});

} // namespace tovo
