// The station's end of a real line: on POSIX systems a pseudo-terminal it creates or a
// serial device, both file descriptors (fdline.cpp); on Windows a COM port through the
// serial port service, and no pseudo-terminals (comline_win32.cpp: Pty throws).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "station/transport.h"

namespace kovrin::station {

// Reads and writes a non-blocking descriptor that it owns.  A write that the other side
// does not drain within a second loses its remaining bytes, as a line without flow control
// would; it never blocks the server longer.
class FdTransport : public Transport {
  public:
    explicit FdTransport(int fd);
    // Reads only while the terminal gateFd (not owned) is set to baud: bytes that arrive
    // while it is set to another speed are dropped and counted, as a station on a real
    // line would see only garbage.
    FdTransport(int fd, int gateFd, std::uint32_t baud);
    ~FdTransport() override;
    FdTransport(const FdTransport&) = delete;
    FdTransport& operator=(const FdTransport&) = delete;

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override;
    void Write(std::span<const std::uint8_t> bytes) override;
    std::uint64_t WrongSpeedBytes() const override { return wrongSpeed_.load(); }

  private:
    int fd_;
    int gateFd_ = -1;
    std::uint32_t gateBaud_ = 0;
    std::atomic<std::uint64_t> wrongSpeed_{0};
};

// A pseudo-terminal pair in raw mode.  The station serves the master; the loader opens the
// slave by its path.  The station keeps the slave open as well, so that the loader closing
// and reopening the port never leaves the master without a slave (reads would fail with
// EIO).
class Pty {
  public:
    Pty();  // throws kovrin::Exception
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // The transport over the master; call once.  With a baud, it takes only what the
    // loader sends while it has set the slave to that speed (a pseudo-terminal carries the
    // speed its user sets, though it sends at no speed at all); the Pty must outlive it.
    std::unique_ptr<Transport> TakeMaster(std::uint32_t baud = 0);

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// The help text's part about the line on this system: the lines after the usage line, and
// the options that choose the line (fdline.cpp, comline_win32.cpp).
extern const char* const kLineIntro;
extern const char* const kLineOptions;

// Opens a serial device in raw mode, 8 data bits, no parity, 1 stop bit, at baud when
// given (a speed termios knows).  Throws kovrin::Exception.
std::unique_ptr<Transport> OpenDevice(const std::string& path, std::optional<int> baud);

}  // namespace kovrin::station
