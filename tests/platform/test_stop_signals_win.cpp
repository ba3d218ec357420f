// The console's Ctrl+C requests the stop of a run without a window for as long as the guard
// lives, and pass on to the handlers before it once the guard is gone. The test
// runs on a console of its own, so that its events reach no other program.

#include "platform/StopSignals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// Counts the events that reach it and lets them pass no further.
std::atomic<int> g_reachedEarlier{0};

BOOL WINAPI earlierHandler(DWORD)
{
    g_reachedEarlier.fetch_add(1);
    return TRUE;
}

// Waits until `condition` holds; false when it still does not after a bound far beyond any
// handler's start, so that a lost event fails the test instead of hanging it.
template <typename Condition> bool waitFor(Condition condition)
{
    const ULONGLONG until = GetTickCount64() + 120000;
    while (!condition()) {
        if (GetTickCount64() > until)
            return false;
        Sleep(5);
    }
    return true;
}

class StopSignalsOnTheConsole : public testing::Test
{
protected:
    void SetUp() override
    {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << "no console of the test's own: error " << GetLastError();
        ASSERT_TRUE(SetConsoleCtrlHandler(&earlierHandler, TRUE));
    }
    void TearDown() override
    {
        SetConsoleCtrlHandler(&earlierHandler, FALSE);
        FreeConsole();
    }
};

// Wine generates no other console event than Ctrl+C (Ctrl+Break fails with error 6), so
// Ctrl+C stands for the others here; a second guard shows that a later run is stopped too.
TEST_F(StopSignalsOnTheConsole, CtrlCRequestsTheStopWhileTheGuardLivesAndPassesOnAfterwards)
{
    for (int guardNumber = 1; guardNumber <= 2; ++guardNumber) {
        SCOPED_TRACE("guard " + std::to_string(guardNumber));
        platform::CancelToken token;
        const int earlierBefore = g_reachedEarlier.load();
        {
            const platform::StopSignals guard(token);
            ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << GetLastError();
            EXPECT_TRUE(waitFor([&] { return token.requested(); }))
                << "Ctrl+C did not request the stop";
        }
        // The guard took the event: the handler registered before it never saw it.
        EXPECT_EQ(g_reachedEarlier.load(), earlierBefore);

        // Without the guard the next Ctrl+C goes to the earlier handler, and the token stays
        // as the guard left it.
        token.reset();
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << GetLastError();
        EXPECT_TRUE(waitFor([&] { return g_reachedEarlier.load() > earlierBefore; }))
            << "Ctrl+C after the guard reached no handler";
        EXPECT_FALSE(token.requested()) << "the guard's handler outlived the guard";
    }
}

} // namespace
