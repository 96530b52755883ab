// A serial line or pseudo-terminal as a plain byte stream in raw mode, for a program that
// serves a line (the simulated station) rather than driving a port through the serial port
// service: no settings beyond the speed, no line errors, no handshake.
//
// One file per system: over a file descriptor on POSIX systems (fdrawline.h,
// rawline_posix.cpp), over the serial port service's Win32 handle on Windows
// (rawline_win32.cpp).  Failures are kovrin::Exception objects whose text is the device
// and the system's reason, in UTF-8.
//
// Thread contract: one thread reads and writes.  Every call is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kovrin {

class RawLine {
  public:
    virtual ~RawLine() = default;

    // Waits up to timeout (steady clock) for the first byte, then returns what has arrived,
    // at most out.size(); 0 on time-out, on an interrupted wait (EINTR) and, on Windows,
    // when a line error ate the bytes.  Throws when the line is gone (a hung-up device).
    virtual std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) = 0;
    // Writes every byte, unless the far end stops draining the line: what it has not taken
    // within about a second is lost, as on a line without flow control, and the call
    // returns.  Throws on a failed write.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// Opens a serial device raw, 8 data bits, no parity, 1 stop bit, at baud when given (on
// POSIX systems a speed termios names, 1200 to 230400 Bd).  Throws kovrin::Exception.
std::unique_ptr<RawLine> OpenRawLine(const std::string& path, std::optional<int> baud);

}  // namespace kovrin
