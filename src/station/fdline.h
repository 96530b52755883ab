// The station's end of a real line: a pseudo-terminal it creates or a serial device (a COM
// port on Windows), as Transports over the platform's raw lines (platform/rawline.h,
// platform/ptypair.h).  Windows has no pseudo-terminals: creating a Pty throws there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ptypair.h"
#include "station/transport.h"

namespace kovrin::station {

// A pseudo-terminal pair in raw mode.  The station serves the master; the loader opens the
// slave by its path.  The pair keeps the slave open as well, so that the loader closing and
// reopening the port never leaves the master without a slave.
class Pty {
  public:
    Pty() = default;  // throws kovrin::Exception
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return pair_.SlavePath(); }
    // The transport over the master; call once.  With a baud, it takes only what the
    // loader sends while it has set the slave to that speed (a pseudo-terminal carries the
    // speed its user sets, though it sends at no speed at all); the Pty must outlive it.
    std::unique_ptr<Transport> TakeMaster(std::uint32_t baud = 0);

  private:
    PtyPair pair_;
};

// The help text's part about the line on this system: the lines after the usage line, and
// the options that choose the line (linehelp_posix.cpp, linehelp_win32.cpp).
extern const char* const kLineIntro;
extern const char* const kLineOptions;

// Opens a serial device in raw mode, 8 data bits, no parity, 1 stop bit, at baud when
// given (on POSIX systems a speed termios knows).  Throws kovrin::Exception.
std::unique_ptr<Transport> OpenDevice(const std::string& path, std::optional<int> baud);

}  // namespace kovrin::station
