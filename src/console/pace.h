// How often a window copies the line indicators (its 1 ms timer).
//
// The timer ticks every millisecond while the line may be busy: during a job, while an
// indicator is lit, and for a while after.  When all is quiet it ticks more slowly, but
// never so slowly that it could miss a flash: outside a job only the receiver lights an
// indicator (the transmitter sends what the worker queues), and the receiver keeps RxD
// yellow until a one-byte read has waited the port's whole read time-out in vain.  Every
// wake-up of the window's thread costs a system call, so an idle window stays cheap.
#pragma once

#include <chrono>

namespace kovrin {

class IndicatorPace {
  public:
    // The slowest pace when the line is quiet, and how long the 1 ms pace lasts after
    // activity.
    static constexpr int kQuietMaxMs = 50;
    static constexpr std::chrono::milliseconds kLinger{250};

    // The timer's next interval in milliseconds.  active: a job runs or an indicator is lit;
    // readTimeoutMs: the port's read time-out (0 waits without limit, so RxD then stays lit
    // after a byte and the quiet pace is the slowest).
    int Next(bool active, int readTimeoutMs, std::chrono::steady_clock::time_point now);

  private:
    std::chrono::steady_clock::time_point lastActivity_{};
};

}  // namespace kovrin
