#include "station/fdline.h"

namespace kovrin::station {

// Windows has no pseudo-terminals: the station serves a COM port, the far end of a null-modem
// cable or of a virtual port pair whose other end Kovrin opens.
const char* const kLineIntro =
    "A simulated field station for Kovrin on a COM port: give the port with --device (the\n"
    "far end of a null-modem cable or of a virtual port pair, whose other port Kovrin\n"
    "opens).  The port's name is the first line of standard output once it is open.\n";
const char* const kLineOptions =
    "  --device=COMn   serve the port COMn (COM1..COM256; \\\\.\\NAME for a device of\n"
    "                  another name)\n";

}  // namespace kovrin::station
