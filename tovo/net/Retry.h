#pragma once
// One policy for the faults of a line that may pass (a time-out, a refused or reset
// connection, a data connection cut half-way, a busy server): the request is tried again
// after a wait that grows, up to a number of tries and a deadline. Faults that a new try
// cannot mend (a refused login, a missing folder, an untrusted certificate, a refused name)
// end at once. The account download, the FTP upload and the SMTP notification all use it.

#include "tovo/net/NetTypes.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace tovo {

// Whether a failure may pass if the request is made again.
bool mayPass(const NetError& error);

// How often and after which waits a request is tried; a plain value, built with designated
// initialisers (RetryPolicy{.tries = 3, .firstWait = 5}).
struct RetryPolicy
{
    int tries = 1;              // 1: no retry
    double firstWait = 0;       // seconds before the second try
    double growth = 1;          // each further wait is the one before times this
    double longestWait = 0;     // no wait is longer (0: no cap)
    double deadlineSeconds = 0; // no try starts after a wait ending past this (0: none)

    // The seconds to wait before try `next` (2 for the first retry).
    double waitBefore(int next) const;

    // The window: 3 tries, waits of 5 s and 20 s.
    static RetryPolicy window();
    // A scheduled run: 5 tries, waits growing from 15 s by half each time up to 5 min, all
    // within 30 min.
    static RetryPolicy unattended();
};

// How a wait before a new try is spent; `seconds` may be 0. Tests give their own.
using RetryWait = std::function<void(double seconds)>;

// Tells the person of a wait before a new try (a Slovenian line).
using RetryAnnounce = std::function<void(const QString& line)>;

// Waits `seconds` while calling `pump` every few milliseconds (at least once), so that the
// window keeps repainting and answering.
void waitProcessingEvents(double seconds, const EventPump& pump);

// What a wait before a new try watches besides the clock: whether the person asked to stop
// (the wait ends at once), and the whole seconds left, told once a second from the first.
struct RetryWatch
{
    std::function<bool()> cancelled{};
    std::function<void(int secondsLeft)> secondsLeft{};
};

// Waits as waitProcessingEvents does, ending early when `watch` says the person asked to
// stop; false then.
bool waitWatched(double seconds, const EventPump& pump, const RetryWatch& watch);

// The retries of every request of one run: one policy, one deadline, one way to wait.
struct RetryContext
{
    RetryPolicy policy;
    // Where the deadline counts from: a run starts it once, so that all the run's requests
    // share one deadline; not started, each operation's first try starts its own.
    QElapsedTimer since{};
    // How a wait is spent; empty: waiting while the window processes its events.
    RetryWait wait{};
};

// The tries of one operation under a run's retry context:
//
//     RetryRun retry(context, announce, pump);
//     NetError error;
//     do error = attempt(); while (error.failed() && retry.again(error));
class RetryRun
{
public:
    // `announce` tells the person of each wait; `pump` lets the window process its events
    // while a wait is spent, unless the context says how to spend it.
    RetryRun(const RetryContext& context, RetryAnnounce announce, EventPump pump = {});

    // After a failed try: true when it is tried again, after the announcement and the wait;
    // false when the fault cannot pass or the tries or the deadline are used up, or when the
    // person asked to stop before or during the wait (cancelled()).
    bool again(const NetError& error);

    // What the waits watch: a stop request and the seconds left (a run's delivery sets it).
    void watch(RetryWatch watch) { m_watch = std::move(watch); }
    // A stop request ended the tries.
    bool cancelled() const { return m_cancelled; }

    int tries() const { return m_tries; }    // tries made so far (the first counts)
    bool usedUp() const { return m_usedUp; } // the last fault might pass, no try was left

private:
    RetryPolicy m_policy;
    RetryAnnounce m_announce;
    RetryWait m_wait;
    bool m_ownWait = false; // the context gave no wait: the watched one of this run is used
    EventPump m_pump;
    RetryWatch m_watch;
    bool m_cancelled = false;
    QElapsedTimer m_started;
    int m_tries = 1;
    bool m_usedUp = false;
};

// What happened, in the words of the announcement of a wait: a fault that may pass.
QString passingFaultText(const NetError& error);

// The announcement of a wait: what happened, then "Ponovni poskus 2 od 3 čez 20 s ...".
QString retryAnnouncement(const NetError& error, int next, int tries, double seconds);

} // namespace tovo
