// The station's end of a line: a byte stream in both directions.
//
// Thread contract: one thread (the server's) reads and writes.  Every call is bounded, so
// the server notices a stop request within one read time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kovrin::station {

class Transport {
  public:
    virtual ~Transport() = default;

    // Waits up to timeout (steady clock) for at least one byte, then returns the bytes
    // available, at most out.size(); 0 on time-out.  Throws kovrin::Exception when the
    // line is gone for good (a hung-up device).
    virtual std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) = 0;
    // Writes every byte (bounded by the device's own flow; a pseudo-terminal or the
    // in-memory line never stalls for long).  Throws kovrin::Exception on a failed write.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    // Bytes the line refused because the other side's speed was not the station's (see
    // Pty::TakeMaster); any thread.
    virtual std::uint64_t WrongSpeedBytes() const { return 0; }
};

}  // namespace kovrin::station
