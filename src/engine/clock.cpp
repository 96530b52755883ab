/*
 * Gives the platform's date and time unless a test clock is set.
 */
#include "engine/clock.h"

#include <mutex>

namespace kovrin {

namespace {

std::mutex clockMutex;
std::function<DateTimeText()> testClock;

}  // namespace

DateTimeText Now() {
    std::function<DateTimeText()> clock;
    {
        // Copied under the lock but called after its release, so a clock may itself call
        // SetClockForTesting without deadlock.
        std::lock_guard lock(clockMutex);
        clock = testClock;
    }
    return clock ? clock() : LocalDateTimeNow();
}

void SetClockForTesting(std::function<DateTimeText()> clock) {
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
}

}  // namespace kovrin
