#include "station/fdline.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/exception.h"
#include "platform/termios_device.h"

namespace kovrin::station {

const char* const kLineIntro =
    "A simulated field station for Kovrin.  Without --device it creates a pseudo-terminal\n"
    "and prints the path that Kovrin opens as the first line of standard output.\n";
const char* const kLineOptions =
    "  --device=PATH   serve an existing serial device instead\n"
    "  --link=PATH     also make a symbolic link PATH to the device\n";

namespace {

constexpr int kWriteStallMs = 1000;

[[noreturn]] void Fail(const std::string& what) {
    throw Exception(what + ": " + std::strerror(errno));
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) Fail("tcgetattr");
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) Fail("tcsetattr");
}

void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
}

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

FdTransport::FdTransport(int fd) : fd_(fd) {
    try {
        SetNonBlocking(fd_);
    } catch (...) {
        close(fd_);
        throw;
    }
}

FdTransport::FdTransport(int fd, int gateFd, std::uint32_t baud) : FdTransport(fd) {
    gateFd_ = gateFd;
    gateBaud_ = baud;
}

FdTransport::~FdTransport() {
    close(fd_);
}

std::size_t FdTransport::Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        if (errno == EINTR) return 0;
        Fail("poll");
    }
    if (ready == 0) return 0;
    const ssize_t n = read(fd_, out.data(), out.size());
    if (n > 0 && gateFd_ >= 0 && LineSpeed(gateFd_) != gateBaud_) {
        wrongSpeed_ += static_cast<std::uint64_t>(n);
        return 0;
    }
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n == 0) errno = EIO;
    Fail("read");
}

void FdTransport::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) Fail("write");
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, kWriteStallMs);
        if (ready == 0) return;  // nobody drains the line: the rest is lost
        if (ready < 0 && errno != EINTR) Fail("poll");
    }
}

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) Fail("posix_openpt");
    char name[256];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        const int e = errno;
        close(master_);
        errno = e;
        Fail("pseudo-terminal");
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        const int e = errno;
        close(master_);
        errno = e;
        Fail(slavePath_);
    }
    try {
        MakeRaw(slave_);
        MakeRaw(master_);
    } catch (...) {
        close(slave_);
        close(master_);
        throw;
    }
}

Pty::~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

std::unique_ptr<Transport> Pty::TakeMaster(std::uint32_t baud) {
    auto t = baud > 0 ? std::make_unique<FdTransport>(master_, slave_, baud)
                      : std::make_unique<FdTransport>(master_);
    master_ = -1;
    return t;
}

std::unique_ptr<Transport> OpenDevice(const std::string& path, std::optional<int> baud) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) Fail(path);
    try {
        MakeRaw(fd);
        if (baud) {
            const auto speed = SpeedConstant(*baud);
            termios t{};
            if (!speed) throw Exception(path + ": unsupported speed " + std::to_string(*baud));
            if (tcgetattr(fd, &t) != 0 || cfsetspeed(&t, *speed) != 0 ||
                tcsetattr(fd, TCSANOW, &t) != 0)
                Fail(path);
        }
        tcflush(fd, TCIOFLUSH);
    } catch (...) {
        close(fd);
        throw;
    }
    return std::make_unique<FdTransport>(fd);
}

}  // namespace kovrin::station
