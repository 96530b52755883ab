// When RTS, raised by hand around a write for an RS-485 transmitter, may drop again: only
// once the last character has left the line.  Dropping it earlier cuts the end of the
// telegram off, because the driver's queue empties before the UART's FIFO (or a USB
// adapter's buffer) has sent its last bytes.
//
// Two lower bounds, the later one wins:
//  - the line's own pace: n characters handed over at the start of the write cannot have
//    left before n character times after that start;
//  - the driver: its output queue was seen empty (EV_TXEMPTY); the character that was then
//    in the shift register still needs one character time.
#pragma once

#include <chrono>
#include <optional>

#include "platform/commport.h"

namespace kovrin {

using SteadyTime = std::chrono::steady_clock::time_point;

// One character on the line: start bit, data bits, parity bit (any parity but none), stop
// bits (1, 1.5 or 2), at the record's speed, rounded up to whole nanoseconds; zero when the
// speed is 0.
std::chrono::nanoseconds CharacterTime(const DCB& line);

// The earliest moment RTS may drop after `bytes` characters were handed to the driver at
// writeStart; outputEmpty is when its queue was seen empty, if it was.
SteadyTime RtsReleaseTime(SteadyTime writeStart, DWORD bytes, std::chrono::nanoseconds character,
                          std::optional<SteadyTime> outputEmpty);

// Where the driver can tell whether its transmitter is empty (Linux: TIOCSERGETLSR), RTS
// drops as soon as it says so.  Some never say so (QEMU's FT232 model, some cheap
// adapters' drivers) or cannot tell at all; there RTS drops at the release time of
// RtsReleaseTime, not at the write's deadline: waiting for a report that never comes would
// hold every telegram for its whole deadline.
enum class ShifterStep { Drop, Wait, TimedOut };
struct ShifterDecision {
    ShifterStep step;
    SteadyTime::duration wait{};  // for Wait: how long before asking again
};
// transmitterEmpty: the driver's answer, nullopt when it has none; character: how often to
// ask again while it says "not yet".
ShifterDecision NextShifterStep(std::optional<bool> transmitterEmpty, SteadyTime now,
                                SteadyTime release, SteadyTime deadline,
                                std::chrono::nanoseconds character);

}  // namespace kovrin
