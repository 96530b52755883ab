#include <atomic>

#include "platform/process.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

namespace kovrin {

namespace {

std::atomic<bool> stopRequested{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stopRequested.store(true);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process as soon as this returns: hold it off while the
            // job stops and main returns (the process ends this thread then), or until the
            // system's own limit.
            stopRequested.store(true);
            ::Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void CatchStopRequests() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return stopRequested.load();
}

void RequestPreciseTimers() {
    ::timeBeginPeriod(1);
}

}  // namespace kovrin
