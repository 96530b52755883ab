// Wire timing of a real line at a given speed: every character takes 10 bit times (start
// bit, 8 data bits, stop bit).  A request counts as received only when its last character
// would have arrived; a reply's bytes are handed to the line each at the moment its
// character would have been complete.  At speed 0 nothing is paced.
//
// Waits go through a sleep function that the server can cut short when it stops.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "station/transport.h"

namespace kovrin::station {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;
    // Sleeps until the time point; false when the sleep was cut short (stop).
    using SleepUntil = std::function<bool(Clock::time_point)>;

    Pacer(int baud, SleepUntil sleepUntil);

    bool Paced() const { return baud_ > 0; }
    Clock::duration CharTime() const { return charTime_; }

    // Bytes taken from the line at time now.
    void Arrived(std::size_t count, Clock::time_point now = Clock::now());
    // When the bytes that have arrived are off the wire (now, when they are already).
    Clock::time_point Received() const { return std::max(rxEnd_, Clock::now()); }
    // Writes the bytes at the line's pace: the first one is complete one character time
    // after the last byte that has arrived would be off the wire (and after any reply still
    // on the wire).
    bool Send(Transport& line, std::span<const std::uint8_t> bytes);

    // Of the last Send that went through: when its last character was off the wire (the
    // line's pace, or the start of the last write when that came later; unpaced: the start
    // of the write), and
    // how far the station fell behind the pace with it: the latest start of the reply after
    // the request's end or the previous reply's, or of a character after its time.
    Clock::time_point SentEnd() const { return sentEnd_; }
    Clock::duration SentLate() const { return sentLate_; }

  private:
    int baud_;
    Clock::duration charTime_{};
    SleepUntil sleepUntil_;
    Clock::time_point rxEnd_{};
    Clock::time_point txEnd_{};
    Clock::time_point sentEnd_{};
    Clock::duration sentLate_{};
};

}  // namespace kovrin::station
