/*
 * Pure calculations that neither wait nor touch the line. The character time feeds the release
 * time, and both feed the decision to drop RTS, to ask again after a wait or to give up at the
 * deadline.
 */
#include "platform/rtsrelease.h"

#include <algorithm>
#include <cstdint>

namespace kovrin {

std::chrono::nanoseconds CharacterTime(const DCB& line) {
    if (line.BaudRate == 0) return std::chrono::nanoseconds{0};
    // In half bits, so that 1.5 stop bits stay whole.
    const std::uint64_t stopHalves = line.StopBits == ONE5STOPBITS  ? 3
                                     : line.StopBits == TWOSTOPBITS ? 4
                                                                    : 2;
    // With 8 data bits, even parity and 1 stop bit this is 2 * (1 + 8 + 1) + 2 = 22 half bits; at
    // 9600 Bd, 22e9 / 19200 rounds up to 1145834 ns.
    const std::uint64_t halves =
        2 * (1 + std::uint64_t{line.ByteSize} + (line.Parity != NOPARITY ? 1 : 0)) + stopHalves;
    const std::uint64_t perSecond = 2 * std::uint64_t{line.BaudRate};
    return std::chrono::nanoseconds{(halves * 1'000'000'000 + perSecond - 1) / perSecond};
}

SteadyTime RtsReleaseTime(SteadyTime writeStart, DWORD bytes, std::chrono::nanoseconds character,
                          std::optional<SteadyTime> outputEmpty) {
    // Rounded up: early by a clock tick is still early.
    const auto paced = writeStart + std::chrono::ceil<SteadyTime::duration>(
                                        character * static_cast<std::int64_t>(bytes));
    if (!outputEmpty) return paced;
    // The extra character time is for the one still in the shift register when the queue was seen
    // empty.
    return std::max(paced, *outputEmpty + std::chrono::ceil<SteadyTime::duration>(character));
}

ShifterDecision NextShifterStep(std::optional<bool> transmitterEmpty, SteadyTime now,
                                SteadyTime release, SteadyTime deadline,
                                std::chrono::nanoseconds character) {
    // Tested before the deadline, so a release time already reached gives Drop even when the
    // deadline has passed too.
    if (transmitterEmpty.value_or(false) || now >= release) return {ShifterStep::Drop};
    if (now >= deadline) return {ShifterStep::TimedOut};
    // A driver that answers is asked again every character; one that cannot is waited out.
    SteadyTime::duration wait = release - now;
    if (transmitterEmpty) wait = std::min(wait, std::chrono::ceil<SteadyTime::duration>(character));
    wait = std::min(wait, deadline - now);
    // At least one clock tick, since a character time of zero would otherwise make the wait zero.
    return {ShifterStep::Wait, std::max(wait, SteadyTime::duration{1})};
}

}  // namespace kovrin
