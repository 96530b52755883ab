/*
 * Talks to the controlling terminal itself, so redirected standard streams do not matter, and
 * reads byte by byte with echo off until a line break, then puts the saved settings back.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "password.h"

namespace kovrin {

std::optional<std::string> ReadPassword(std::string_view prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    termios old{};
    if (::tcgetattr(fd, &old) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    quiet.c_lflag |= ICANON;
    static_cast<void>(::write(fd, prompt.data(), prompt.size()));
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string line;
    bool good = true;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            good = false;  // a stop: give up the line
            break;
        }
        // End of input or a read error keeps what was typed: "ab" gives "ab", nothing gives
        // nullopt. Enter alone still returns an empty string.
        if (n <= 0) {
            good = !line.empty();
            break;
        }
        if (c == '\n' || c == '\r') break;
        line += c;
    }
    ::tcsetattr(fd, TCSAFLUSH, &old);
    static_cast<void>(::write(fd, "\n", 1));
    ::close(fd);
    if (!good) return std::nullopt;
    return line;
}

}  // namespace kovrin
