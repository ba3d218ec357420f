/*
 * Decides whether a failed request is made again, and spends the wait before the new try.
 * RetryRun::again ties the parts together: mayPass judges the fault, RetryPolicy::waitBefore gives
 * the seconds, the announcement goes out, and then either the context's own wait or waitWatched
 * runs. The caller makes the request itself and hands each failure to again, which keeps the count
 * of tries, the clock of the deadline and the reason for ending.
 */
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

// The kind settles most faults; only the kinds that break out of the switch are judged by the
// server's reply. A refused command with reply 450 is tried again, one with 550 is not.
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

// Multiplies once for each try after the second, then caps the result. With window(), try 2 waits
// 5 s and try 3 waits 5 * 4 = 20 s.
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

// The waits before tries 2 to 5 are 15, 22.5, 33.75 and 50.625 s, so five tries stay below the
// cap.
RetryPolicy RetryPolicy::unattended()
{
    return RetryPolicy{
        .tries = 5, .firstWait = 15, .growth = 1.5, .longestWait = 300, .deadlineSeconds = 30 * 60};
}

void waitProcessingEvents(double seconds, const EventPump& pump)
{
    (void)waitWatched(seconds, pump, RetryWatch{});
}

bool waitWatched(double seconds, const EventPump& pump, const RetryWatch& watch)
{
    // A negative wait becomes 0, since a QDeadlineTimer given -1 would never expire.
    const qint64 total = std::llround(std::max(0.0, seconds) * 1000);
    const QDeadlineTimer deadline(total);
    qint64 toldSecond = -1;
    for (;;) {
        // Pumped before the stop is asked for, so that a stop the person asks for in these events
        // ends the wait in the same turn, even when the wait is 0 s.
        if (pump)
            pump();
        if (watch.cancelled && watch.cancelled())
            return false;
        const qint64 remaining = deadline.hasExpired() ? 0 : deadline.remainingTime();
        if (watch.secondsLeft) {
            // Rounded up: "čez 1 s" until the wait is over.
            const qint64 second = (remaining + 999) / 1000;
            // Tells each number once although a turn comes about every 20 ms; 0 is never told.
            if (second != toldSecond && remaining > 0) {
                toldSecond = second;
                watch.secondsLeft(static_cast<int>(second));
            }
        }
        if (remaining <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(
            std::min<qint64>(kWaitSliceMilliseconds, std::max<qint64>(1, remaining))));
    }
    return !(watch.cancelled && watch.cancelled());
}

RetryRun::RetryRun(const RetryContext& context, RetryAnnounce announce, EventPump pump)
    : m_policy(context.policy), m_announce(std::move(announce)), m_wait(context.wait),
      m_pump(std::move(pump))
{
    m_ownWait = !m_wait;
    if (context.since.isValid())
        m_started = context.since;
    else
        m_started.start();
}

bool RetryRun::again(const NetError& error)
{
    // Speaks of the latest fault only, so a fault that cannot pass leaves it false.
    m_usedUp = false;
    if (m_watch.cancelled && m_watch.cancelled()) {
        m_cancelled = true;
        return false;
    }
    if (!mayPass(error))
        return false;
    const int next = m_tries + 1;
    const double seconds = m_policy.waitBefore(next);
    // Counts the end of the coming wait, not the present moment: with a deadline of 1800 s, 1790 s
    // elapsed and a wait of 15 s give 1805, and no try follows.
    const bool deadlinePassed =
        m_policy.deadlineSeconds > 0 &&
        static_cast<double>(m_started.elapsed()) / 1000.0 + seconds > m_policy.deadlineSeconds;
    if (next > m_policy.tries || deadlinePassed) {
        m_usedUp = true;
        return false;
    }
    if (m_announce)
        m_announce(retryAnnouncement(error, next, m_policy.tries, seconds));
    if (m_ownWait) {
        if (!waitWatched(seconds, m_pump, m_watch)) {
            m_cancelled = true;
            return false;
        }
    } else {
        // A wait given by the context runs to its end; a stop is noticed only afterwards.
        m_wait(seconds);
        if (m_watch.cancelled && m_watch.cancelled()) {
            m_cancelled = true;
            return false;
        }
    }
    // Counted only once the wait is over, so a stop during it leaves tries() at the tries really
    // made.
    m_tries = next;
    return true;
}

QString passingFaultText(const NetError& error)
{
    // The reply is looked at before the kind because it says more about the cause.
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
    // Rounded up like the countdown: a wait of 22.5 s is announced as 23.
    return passingFaultText(error) + QStringLiteral(" Ponovni poskus %1 od %2 čez %3 s ...")
                                         .arg(next)
                                         .arg(tries)
                                         .arg(static_cast<long long>(std::ceil(seconds)));
}

} // namespace tovo
