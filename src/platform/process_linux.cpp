#include <sys/prctl.h>

#include <atomic>
#include <csignal>

#include "platform/process.h"

namespace kovrin {

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
    stopRequested.store(true);
}

}  // namespace

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

void RequestPreciseTimers() {
    prctl(PR_SET_TIMERSLACK, 1UL);
}

}  // namespace kovrin
