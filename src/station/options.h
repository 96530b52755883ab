// The command line of the kovrin-station program.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "station/server.h"

namespace kovrin::station {

struct ProgramOptions {
    ServerOptions server;
    std::string device;      // empty: create a pseudo-terminal
    std::string link;        // symbolic link to the device path, or empty
    std::string dump;        // S2 file written at exit, or empty
    std::string expect;      // S2 file the memory must equal at exit, or empty
    std::string stats;       // turnaround and lateness figures written at exit, or empty
    double idleSeconds = 0;  // 0: no idle exit
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// A bad command line; what() is the message for standard error.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

ProgramOptions ParseOptions(const std::vector<std::string>& args);  // throws UsageError

// The help text; what it says about the line is this system's (fdline.h).
std::string Usage();

}  // namespace kovrin::station
