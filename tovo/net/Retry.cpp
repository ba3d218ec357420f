#include "tovo/net/Retry.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace tovo {

namespace {

// How long the wait sleeps between two turns of the window.
constexpr int kWaitSliceMilliseconds = 20;

bool isPassingReply(long reply)
{
    // FTP: 421 service closing (too many users), 425 no data connection, 426 data connection
    // closed, 450 file busy, 451 local error of the server.
    return reply == 421 || reply == 425 || reply == 426 || reply == 450 || reply == 451;
}

} // namespace

bool mayPass(const NetError& error)
{
    switch (error.kind) {
    case NetErrorKind::None:
    case NetErrorKind::Setup:
    case NetErrorKind::LoginDenied:
    case NetErrorKind::CertificateUntrusted:
    case NetErrorKind::TlsUnavailable:
    case NetErrorKind::TlsOutdated: // the server will not learn a newer TLS by the next try
    case NetErrorKind::ReadFailed:
    case NetErrorKind::Cancelled:
    case NetErrorKind::OutOfMemory:
    case NetErrorKind::ProxyRefused:
    case NetErrorKind::ProxyLoginDenied:
    case NetErrorKind::InsecureRedirect: // the server's setting: it redirects every time
    case NetErrorKind::HostKeyRejected:  // the server's key stays what it is
    case NetErrorKind::HostKeyUnsupported:
        return false;
    case NetErrorKind::Resolve: // a line that is down cannot ask for names either
    case NetErrorKind::Connect:
    case NetErrorKind::TimedOut:
    case NetErrorKind::ConnectionLost:
    case NetErrorKind::ProxyUnreachable: // as a server that cannot be reached
        return true;
    case NetErrorKind::TlsHandshake:
    case NetErrorKind::UnexpectedReply:
    case NetErrorKind::AccessDenied:
    case NetErrorKind::UploadRefused:
    case NetErrorKind::CommandRefused:
    case NetErrorKind::ReplyTooLarge:
    case NetErrorKind::HttpError:
    case NetErrorKind::Other:
        break;
    }
    return isPassingReply(error.reply);
}

double RetryPolicy::waitBefore(int next) const
{
    double wait = std::max(0.0, firstWait);
    for (int k = 2; k < next; ++k)
        wait *= growth;
    return longestWait > 0 ? std::min(wait, longestWait) : wait;
}

RetryPolicy RetryPolicy::window()
{
    return RetryPolicy{.tries = 3, .firstWait = 5, .growth = 4, .longestWait = 20};
}

RetryPolicy RetryPolicy::unattended()
{
    return RetryPolicy{
        .tries = 5, .firstWait = 15, .growth = 1.5, .longestWait = 300, .deadlineSeconds = 30 * 60};
}

void waitProcessingEvents(double seconds, const EventPump& pump)
{
    const QDeadlineTimer deadline(static_cast<qint64>(std::llround(std::max(0.0, seconds) * 1000)));
    do {
        if (pump)
            pump();
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(
            kWaitSliceMilliseconds, std::max<qint64>(1, deadline.remainingTime()))));
    } while (!deadline.hasExpired());
    if (pump)
        pump();
}

RetryRun::RetryRun(const RetryContext& context, RetryAnnounce announce, EventPump pump)
    : m_policy(context.policy), m_announce(std::move(announce)), m_wait(context.wait)
{
    if (!m_wait)
        m_wait = [pump = std::move(pump)](double seconds) { waitProcessingEvents(seconds, pump); };
    if (context.since.isValid())
        m_started = context.since;
    else
        m_started.start();
}

bool RetryRun::again(const NetError& error)
{
    m_usedUp = false;
    if (!mayPass(error))
        return false;
    const int next = m_tries + 1;
    const double seconds = m_policy.waitBefore(next);
    const bool deadlinePassed =
        m_policy.deadlineSeconds > 0 &&
        static_cast<double>(m_started.elapsed()) / 1000.0 + seconds > m_policy.deadlineSeconds;
    if (next > m_policy.tries || deadlinePassed) {
        m_usedUp = true;
        return false;
    }
    if (m_announce)
        m_announce(retryAnnouncement(error, next, m_policy.tries, seconds));
    m_wait(seconds);
    m_tries = next;
    return true;
}

QString passingFaultText(const NetError& error)
{
    QString what;
    if (error.reply == 421)
        what = QStringLiteral("Strežnik je trenutno zaseden (odgovor 421).");
    else if (error.reply == 425 || error.reply == 426)
        what =
            QStringLiteral("Podatkovna povezava je bila prekinjena (odgovor %1).").arg(error.reply);
    else if (error.reply == 450 || error.reply == 451)
        what = QStringLiteral("Strežnik začasno ni mogel opraviti ukaza (odgovor %1).")
                   .arg(error.reply);
    else if (error.kind == NetErrorKind::TimedOut)
        what = QStringLiteral("Strežnik se ni odzval v predpisanem času.");
    else if (error.kind == NetErrorKind::Resolve || error.kind == NetErrorKind::Connect)
        what = QStringLiteral("Povezave s strežnikom ni bilo mogoče vzpostaviti.");
    else
        what = QStringLiteral("Povezava je bila prekinjena.");
    return what;
}

QString retryAnnouncement(const NetError& error, int next, int tries, double seconds)
{
    return passingFaultText(error) + QStringLiteral(" Ponovni poskus %1 od %2 čez %3 s ...")
                                         .arg(next)
                                         .arg(tries)
                                         .arg(static_cast<long long>(std::ceil(seconds)));
}

} // namespace tovo
