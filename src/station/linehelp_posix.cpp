/*
 * Supplies the POSIX wording for the two line-specific parts of the help text, which Usage joins
 * with the options common to every system.
 */
#include "station/fdline.h"

namespace kovrin::station {

const char* const kLineIntro =
    "A simulated field station for Kovrin.  Without --device it creates a pseudo-terminal\n"
    "and prints the path that Kovrin opens as the first line of standard output.\n";
const char* const kLineOptions =
    "  --device=PATH   serve an existing serial device instead\n"
    "  --link=PATH     also make a symbolic link PATH to the device\n";

}  // namespace kovrin::station
