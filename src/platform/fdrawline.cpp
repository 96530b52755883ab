/*
 * Carries raw bytes over a non-blocking descriptor, with poll doing all the waiting. System call
 * failures become exceptions through ThrowErrno, which reads errno and so must directly follow the
 * failed call.
 */
#include "fdrawline.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exception.h"

namespace kovrin {

namespace {

// Limits each wait for room, not the whole Write: every wait starts a new second.
constexpr int kWriteStallMs = 1000;

void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    // The flags already set are kept and O_NONBLOCK is added to them.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
}

}  // namespace

void ThrowErrno(const std::string& what) {
    throw Exception(what + ": " + std::strerror(errno));
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) ThrowErrno("tcgetattr");
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) ThrowErrno("tcsetattr");
}

FdRawLine::FdRawLine(int fd) : fd_(fd) {
    try {
        SetNonBlocking(fd_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        close(fd_);
        throw;
    }
}

FdRawLine::~FdRawLine() {
    close(fd_);
}

std::size_t FdRawLine::Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        if (errno == EINTR) return 0;
        ThrowErrno("poll");
    }
    if (ready == 0) return 0;
    const ssize_t n = read(fd_, out.data(), out.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // A read of 0 bytes sets no errno, so one is supplied for ThrowErrno.
    if (n == 0) errno = EIO;
    ThrowErrno("read");
}

void FdRawLine::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // Partial writes go on from where they stopped: if 4 of 10 bytes are taken, the next
            // call offers the last 6.
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) ThrowErrno("write");
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, kWriteStallMs);
        if (ready == 0) return;  // nobody drains the line: the rest is lost
        if (ready < 0 && errno != EINTR) ThrowErrno("poll");
    }
}

}  // namespace kovrin
