// A raw line over a POSIX file descriptor (rawline.h), and the termios steps that the
// serial devices and the pseudo-terminals opened as raw lines share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "rawline.h"

namespace kovrin {

// Reads and writes a descriptor that it owns and puts into non-blocking mode (closing it
// when that fails).  Read polls for the time-out, then reads once; a read of 0 bytes
// (the far end hung up) throws as EIO.  A write that finds no room polls for up to a
// second and then drops the rest.  EINTR: a read returns 0, a write retries.
class FdRawLine final : public RawLine {
  public:
    explicit FdRawLine(int fd);  // throws kovrin::Exception
    ~FdRawLine() override;
    FdRawLine(const FdRawLine&) = delete;
    FdRawLine& operator=(const FdRawLine&) = delete;

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override;
    void Write(std::span<const std::uint8_t> bytes) override;

  private:
    int fd_;
};

// Raw mode (cfmakeraw), CLOCAL and CREAD, reads that never wait (VMIN = VTIME = 0).
// Throws kovrin::Exception.
void MakeRaw(int fd);

// Throws kovrin::Exception with "what: " and errno's text.
[[noreturn]] void ThrowErrno(const std::string& what);

}  // namespace kovrin
