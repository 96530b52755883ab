/*
 * Adapts the in-memory line to the station's byte stream: Read takes in whatever the line has
 * received and hands it out in pieces that fit the caller's buffer.
 */
#include "testing/loopend.h"

#include <algorithm>

namespace kovrin::station {

LoopTransport::LoopTransport(std::shared_ptr<LoopLine> line) : line_(std::move(line)) {}

std::size_t LoopTransport::Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) {
    // Leftover bytes go out first, without waiting.
    if (pending_.empty()) pending_ = line_->Receive(timeout);
    const std::size_t n = std::min(out.size(), pending_.size());
    std::copy_n(pending_.begin(), n, out.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void LoopTransport::Write(std::span<const std::uint8_t> bytes) {
    line_->Send(bytes);
}

}  // namespace kovrin::station
