#include <pthread.h>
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
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaction(sig, &action, nullptr);
        sigaddset(&stops, sig);
    }
    // A mask inherited from the parent must not hold them back; one that came before this
    // call and waits blocked is taken now, by the handler.
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

void RequestPreciseTimers() {
    prctl(PR_SET_TIMERSLACK, 1UL);
}

}  // namespace kovrin
