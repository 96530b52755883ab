// The runner's own options.  They begin with "--" and are read before the arguments of the
// console's command-line language, wherever they stand; a lone "--" ends them, so that
// the arguments after it are all taken as console arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kovrin::batch {

struct Options {
    std::string port;                    // --port=DEVICE, opened whatever a COM argument says
    std::optional<std::string> timeout;  // --timeout=MS
    int baud = 0;                        // --baud=N, 0: the speed argument's (or 38400)
    bool rtscts = false;                 // --rtscts
    std::string log;                     // --log=FILE
    std::string verify;                  // --verify=FILE
    std::string trace;                   // --trace=FILE: the telegram trace
    bool quiet = false;                  // --quiet: no run-log lines, no progress
    bool help = false;
    bool version = false;
    bool listPorts = false;              // --list-ports
    std::vector<std::string> arguments;  // the console's arguments, in order
};

struct ParseResult {
    Options options;
    std::string error;  // not empty: a usage error
};

ParseResult ParseOptions(int argc, char** argv);

extern const char* const kUsage;

}  // namespace kovrin::batch
