#include "platform/StopSignals.h"

#include <windows.h>

namespace platform {

namespace {

std::atomic<CancelToken*> g_token{nullptr};
// Set when the guard ends: the run has cleaned up, and a closing console may end the process.
std::atomic<bool> g_runEnded{false};

// Windows ends the process once the handler of a close, log-off or shut-down event returns
// (and after about 5 s in any case): the handler waits for the run to clean up meanwhile.
constexpr DWORD kCloseWaitMilliseconds = 4500;
constexpr DWORD kCloseWaitSlice = 50;

BOOL WINAPI requestStop(DWORD event)
{
    CancelToken* token = g_token.load();
    if (!token)
        return FALSE;
    token->request();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (DWORD waited = 0; waited < kCloseWaitMilliseconds && !g_runEnded.load();
             waited += kCloseWaitSlice)
            Sleep(kCloseWaitSlice);
    }
    return TRUE;
}

} // namespace

StopSignals::StopSignals(CancelToken& token)
{
    g_runEnded.store(false);
    g_token.store(&token);
    SetConsoleCtrlHandler(&requestStop, TRUE);
}

StopSignals::~StopSignals()
{
    g_runEnded.store(true);
    SetConsoleCtrlHandler(&requestStop, FALSE);
    g_token.store(nullptr);
}

} // namespace platform
