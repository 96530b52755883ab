/*
 * Stretches a window's timer interval from 1 ms to at most 50 ms once 250 ms pass without
 * activity.
 */
#include "console/pace.h"

#include <algorithm>

namespace kovrin {

int IndicatorPace::Next(bool active, int readTimeoutMs, std::chrono::steady_clock::time_point now) {
    if (active) lastActivity_ = now;
    if (now - lastActivity_ <= kLinger) return 1;
    return readTimeoutMs == 0 ? kQuietMaxMs : std::clamp(readTimeoutMs, 1, kQuietMaxMs);
}

}  // namespace kovrin
