// The one retry policy: which faults may pass, the waits of the window and of a scheduled
// run, and the tries of one operation with its announcements. The waits are recorded, not
// spent.

#include "tovo/net/Retry.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using tovo::NetError;
using tovo::NetErrorKind;

// One row of the table below: an error and whether another try is worthwhile after it.
struct PassCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    NetError error;
    bool mayPass;
};

// Holds no state of its own; it only ties the parameter type to the TEST_P below.
class Passing : public testing::TestWithParam<PassCase>
{
};

TEST_P(Passing, OnlyFaultsThatMayPassAreTriedAgain)
{
    EXPECT_EQ(tovo::mayPass(GetParam().error), GetParam().mayPass);
}

// The kind alone does not decide. UploadRefused may pass with 425, 426 or 451 but not with 553,
// because FTP replies from 400 to 499 mean a temporary refusal and those from 500 a lasting one.
// Faults of the line itself, such as a timeout, carry no reply and may pass without one.
INSTANTIATE_TEST_SUITE_P(
    Retry, Passing,
    testing::Values(PassCase{"TimedOut", {NetErrorKind::TimedOut}, true},
                    PassCase{"ConnectionRefused", {NetErrorKind::Connect}, true},
                    PassCase{"ConnectionReset", {NetErrorKind::ConnectionLost}, true},
                    PassCase{"NameNotResolved", {NetErrorKind::Resolve}, true},
                    PassCase{"TooManyUsers421", {NetErrorKind::UnexpectedReply, 421}, true},
                    PassCase{"NoDataConnection425", {NetErrorKind::UploadRefused, 425}, true},
                    PassCase{"DataConnectionClosed426", {NetErrorKind::UploadRefused, 426}, true},
                    PassCase{"FileBusy450", {NetErrorKind::CommandRefused, 450}, true},
                    PassCase{"LocalError451", {NetErrorKind::UploadRefused, 451}, true},
                    PassCase{"LoginRefused530", {NetErrorKind::LoginDenied, 530}, false},
                    PassCase{"MissingFolder550", {NetErrorKind::AccessDenied, 550}, false},
                    PassCase{"NameRefused553", {NetErrorKind::UploadRefused, 553}, false},
                    PassCase{"UntrustedCertificate", {NetErrorKind::CertificateUntrusted}, false},
                    PassCase{"TlsRequiredButMissing", {NetErrorKind::TlsUnavailable}, false},
                    PassCase{"ServerTlsTooOld", {NetErrorKind::TlsOutdated}, false},
                    PassCase{"LocalFileUnreadable", {NetErrorKind::ReadFailed}, false},
                    PassCase{"Cancelled", {NetErrorKind::Cancelled}, false},
                    PassCase{"RedirectedToPlainHttp", {NetErrorKind::InsecureRedirect}, false},
                    PassCase{"Success", {NetErrorKind::None}, false}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// waitBefore() takes the number of the try about to start, counted from 1, so the first wait is
// the one before try 2.
TEST(RetryPolicy, TheWindowWaitsFiveThenTwentySecondsAndAScheduledRunGrowsByHalfUpToFiveMinutes)
{
    const tovo::RetryPolicy window = tovo::RetryPolicy::window();
    EXPECT_EQ(window.tries, 3);
    EXPECT_DOUBLE_EQ(window.waitBefore(2), 5);
    EXPECT_DOUBLE_EQ(window.waitBefore(3), 20);

    tovo::RetryPolicy unattended = tovo::RetryPolicy::unattended();
    EXPECT_EQ(unattended.tries, 5);
    EXPECT_DOUBLE_EQ(unattended.deadlineSeconds, 30 * 60);
    EXPECT_DOUBLE_EQ(unattended.waitBefore(2), 15);
    EXPECT_DOUBLE_EQ(unattended.waitBefore(3), 22.5);
    // Three growth steps lie between try 2 and try 5: 15, 22.5, 33.75, then 50.625 seconds.
    EXPECT_DOUBLE_EQ(unattended.waitBefore(5), 15 * 1.5 * 1.5 * 1.5);
    // Uncapped growth would give over 22000 seconds here, so this value shows the limit of 300 at
    // work.
    EXPECT_DOUBLE_EQ(unattended.waitBefore(20), 300);
    // Growth by a factor leaves zero at zero, so a policy with no first wait never waits later
    // either.
    unattended.firstWait = 0;
    EXPECT_DOUBLE_EQ(unattended.waitBefore(4), 0);
}

TEST(RetryRun, AnnouncesEachWaitAndStopsWhenTheTriesAreUsedUp)
{
    QStringList announced;
    QList<double> waits;
    // The wait is handed in as a function that only notes the seconds, so the test takes no real
    // time. Both lambdas hold references to the lists above, which therefore have to be declared
    // before the run.
    tovo::RetryRun run(
        {.policy = tovo::RetryPolicy::window(), .wait = [&](double seconds) { waits << seconds; }},
        [&](const QString& line) { announced << line; });
    const NetError cut{NetErrorKind::ConnectionLost};
    // again() is asked after a failed try: true means that the wait is over and the next try may
    // start. The first try is counted from the outset, so three tries allow two further ones and
    // the third call returns false.
    EXPECT_TRUE(run.again(cut));
    EXPECT_TRUE(run.again(NetError{NetErrorKind::TimedOut}));
    EXPECT_FALSE(run.again(cut));
    EXPECT_TRUE(run.usedUp());
    EXPECT_EQ(run.tries(), 3);
    EXPECT_EQ(waits, (QList<double>{5, 20}));
    // Each line opens with the text of the fault just met, then gives the number of the coming
    // try, not of the failed one.
    EXPECT_EQ(announced,
              (QStringList{"Povezava je bila prekinjena. Ponovni poskus 2 od 3 čez 5 s ...",
                           "Strežnik se ni odzval v predpisanem času. Ponovni poskus 3 od 3 čez "
                           "20 s ..."}));
}

// The announced wait is never shorter than the wait itself: a part of a second counts as a
// whole one, so that no wait is announced as "0 s".
TEST(RetryAnnouncement, RoundsTheWaitUpToWholeSeconds)
{
    // The rows with 0 and 1 show that whole values stay as they are, so the rounding is a true
    // ceiling and not an added second.
    const struct
    {
        double seconds;
        const char* shown;
    } cases[] = {{0, "0"}, {0.25, "1"}, {1, "1"}, {1.5, "2"}, {22.5, "23"}, {300, "300"}};
    for (const auto& c : cases)
        EXPECT_TRUE(tovo::retryAnnouncement(NetError{NetErrorKind::ConnectionLost}, 2, 3, c.seconds)
                        .endsWith(QStringLiteral(" čez %1 s ...").arg(c.shown)))
            << c.seconds;
}

TEST(RetryRun, AFaultThatCannotPassEndsAtOnceWithoutAWait)
{
    int waits = 0;
    tovo::RetryRun run({.policy = tovo::RetryPolicy::window(), .wait = [&](double) { ++waits; }},
                       {});
    EXPECT_FALSE(run.again(NetError{NetErrorKind::LoginDenied, 530}));
    // False here although again() refused: this lets a caller tell a hopeless fault from tries
    // that ran out.
    EXPECT_FALSE(run.usedUp());
    EXPECT_EQ(run.tries(), 1);
    EXPECT_EQ(waits, 0);
}

TEST(RetryRun, NoTryStartsAfterTheDeadline)
{
    tovo::RetryPolicy policy = tovo::RetryPolicy::unattended();
    policy.deadlineSeconds = 10; // the first wait alone (15 s) would pass it
    int waits = 0;
    tovo::RetryRun run({.policy = policy, .wait = [&](double) { ++waits; }}, {});
    // Four tries are still left, but the deadline is weighed against the coming wait before it
    // begins, so no time is spent on a try that could not start. A passed deadline counts as used
    // up, just like the last try.
    EXPECT_FALSE(run.again(NetError{NetErrorKind::Connect}));
    EXPECT_TRUE(run.usedUp());
    EXPECT_EQ(waits, 0);
}

TEST(RetryWait, AWaitOfNoTimeStillLetsTheWindowProcessItsEvents)
{
    int pumped = 0;
    tovo::waitProcessingEvents(0, [&] { ++pumped; });
    // Only a lower bound is checked, since the number of rounds is no part of the promise; a loop
    // that tests the time before its first round would fail here with 0.
    EXPECT_GE(pumped, 1);
}

} // namespace
