// The command-line language's arguments (cmdline.h) as the programs' --help texts list them.
#pragma once

#include <string_view>

namespace kovrin {

// One text holding the argument table of the --help output, joined from adjacent literals, with a
// newline ending each row. Nothing ties it to the matching code in cmdline.cpp at compile time, so
// an option added or changed there needs its row edited here by hand.
inline constexpr std::string_view kArgumentHelp =
    "  NAME.EXT           a file to load (*.s24 image, *.cmd script): any argument with '.'\n"
    "  COM1..COM4         port (COMn opens $KOVRIN_COMn, or /dev/ttyS<n-1>)\n"
    "  b2400..b1500000    speed: 2400 4800 7200 9600 14400 19200 28800 38400 57600\n"
    "                     115200 187500 230400 460800 500000 921600 1000000 1500000;\n"
    "                     b56700 also selects 57600\n"
    "  m0 m1 m2           parity none, odd, even\n"
    "  D<n>  S<n>         station address (default 127), source address (default 100)\n"
    "  i4 i3 p3f8 p2f8    COM1, COM2, COM1, COM2\n"
    "  anything else      a command line sent as a job of its own ('' is an empty job)\n";

}  // namespace kovrin
