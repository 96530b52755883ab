// The command-line language's arguments (cmdline.h) as the programs' --help texts list them.
// The port lines are the system's own (platform/ports.h).
#pragma once

#include <string>

#include "platform/ports.h"

namespace kovrin {

// Holds the argument section of the help text as one string, joined at start-up from fixed lines
// and the port lines that PortArgumentHelp supplies. Each fixed piece ends in a line break, so the
// pieces can be joined without a separator. The speeds and defaults are plain text that nothing
// here ties to the parser, so a change there needs a change here. Including this header before
// defining a global built from the string ensures that it is initialised first.
inline const std::string kArgumentHelp =
    "  NAME.EXT           a file to load (*.s24 S-record image, *.hex or *.ihx Intel HEX\n"
    "                     image, *.cmd script): an argument with '.' that names no port\n"
    "                     (below); another file is an Intel HEX image when its first line\n"
    "                     is a record, else a script\n"
    "  NAME.bin@ADDR      a raw binary loaded from ADDR (0x010000, or decimal)\n" +
    std::string(PortArgumentHelp()) +
    "  rfc2217://HOST:PORT\n"
    "                     port: a device server's serial port, set over RFC 2217\n"
    "  socket://HOST:PORT\n"
    "                     port: the same as raw bytes, the line as the server sets it\n" +
    "  b2400..b1500000    speed: 2400 4800 7200 9600 14400 19200 28800 38400 57600\n"
    "                     115200 187500 230400 460800 500000 921600 1000000 1500000;\n"
    "                     b56700 also selects 57600\n"
    "  m0 m1 m2           parity none, odd, even\n"
    "  D<n>  S<n>         station address (default 127), source address (default 100)\n"
    "  i4 i3 p3f8 p2f8    COM1, COM2, COM1, COM2\n"
    "  anything else      a command line sent as a job of its own ('' is an empty job)\n";

}  // namespace kovrin
