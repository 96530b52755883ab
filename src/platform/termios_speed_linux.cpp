// Any line speed through termios2 and BOTHER.  This file must not include <termios.h>: its
// struct termios and constants clash with the kernel's <asm/termbits.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace kovrin {

bool SetLineSpeed(int fd, std::uint32_t baud) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &t) == 0;
}

std::uint32_t LineSpeed(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

}  // namespace kovrin
