#include "station/pacer.h"

#include <algorithm>

namespace kovrin::station {

Pacer::Pacer(int baud, SleepUntil sleepUntil) : baud_(baud), sleepUntil_(std::move(sleepUntil)) {
    if (baud_ > 0)
        charTime_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(10'000'000'000LL / baud_));
}

void Pacer::Arrived(std::size_t count, Clock::time_point now) {
    if (!Paced()) return;
    rxEnd_ = std::max(rxEnd_, now) + charTime_ * static_cast<long>(count);
}

bool Pacer::Send(Transport& line, std::span<const std::uint8_t> bytes) {
    if (!Paced()) {
        sentEnd_ = Clock::now();  // the far end cannot have the bytes before the write
        line.Write(bytes);
        sentLate_ = Clock::duration::zero();
        return true;
    }
    // The reply follows the request's last character (or the previous reply) at once; a
    // late wake-up is made up by writing the characters already due together.
    const Clock::time_point due = std::max(txEnd_, rxEnd_);
    const Clock::time_point start = std::max(due, Clock::now());
    Clock::duration late = start - due;
    txEnd_ = start + charTime_ * static_cast<long>(bytes.size());
    std::size_t sent = 0;
    Clock::time_point lastWrite = start;
    while (sent < bytes.size()) {
        // Byte i is complete on the wire at start + (i + 1) character times.
        const auto now = Clock::now();
        const auto elapsed = now - start;
        // Before start (the request's last character is still on the wire) nothing is due.
        const auto complete = elapsed <= Clock::duration::zero()
                                  ? std::size_t{0}
                                  : static_cast<std::size_t>(elapsed / charTime_);
        const std::size_t ready = std::min(bytes.size(), complete);
        if (ready > sent) {
            // Character `sent` was due one character time after the one before it.
            late = std::max(late, now - (start + charTime_ * static_cast<long>(sent + 1)));
            lastWrite = now;
            line.Write(bytes.subspan(sent, ready - sent));
            sent = ready;
            continue;
        }
        if (!sleepUntil_(start + charTime_ * static_cast<long>(sent + 1))) return false;
    }
    sentEnd_ = std::max(txEnd_, lastWrite);
    sentLate_ = late;
    return true;
}

}  // namespace kovrin::station
