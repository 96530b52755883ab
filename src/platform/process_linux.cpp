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
    // A closed terminal (SIGHUP) and a reader of standard output that has gone (SIGPIPE)
    // are requests to stop as well: the work ends in order, not in the middle of a write.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

void RequestPreciseTimers() {
    prctl(PR_SET_TIMERSLACK, 1UL);
}

}  // namespace kovrin
