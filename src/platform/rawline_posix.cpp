// A serial device opened as a raw line through termios.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "exception.h"
#include "fdrawline.h"
#include "rawline.h"

namespace kovrin {

namespace {

// The speed is set through termios constants. A rate outside the table gives nullopt, which
// OpenRawLine turns into an exception instead of taking a near one.
std::optional<speed_t> SpeedConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::unique_ptr<RawLine> OpenRawLine(const std::string& path, std::optional<int> baud) {
    // O_NONBLOCK keeps open from waiting for a carrier; O_NOCTTY keeps the device from becoming
    // the controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) ThrowErrno(path);
    try {
        MakeRaw(fd);
        if (baud) {
            const auto speed = SpeedConstant(*baud);
            termios t{};
            if (!speed) throw Exception(path + ": unsupported speed " + std::to_string(*baud));
            // The settings are read back after MakeRaw, so that only the speed changes and raw
            // mode stays.
            if (tcgetattr(fd, &t) != 0 || cfsetspeed(&t, *speed) != 0 ||
                tcsetattr(fd, TCSANOW, &t) != 0)
                ThrowErrno(path);
        }
        // Drops what was queued in either direction before the new settings applied.
        tcflush(fd, TCIOFLUSH);
    } catch (...) {
        // No FdRawLine holds the descriptor yet, so it is closed here.
        close(fd);
        throw;
    }
    return std::make_unique<FdRawLine>(fd);
}

}  // namespace kovrin
