// The runner's bus modes: the live list (--scan) and a fleet of stations (--stations).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal.h"

namespace kovrin::batch {

// Runs the live list on a started console at each speed (empty: the port's speed), fastest
// first, up to the first speed at which stations answer (one bus has one speed), and
// prints it as it goes: each station's line on standard output as soon as it answers (a
// "<speed> Bd" line before each speed's stations when several are scanned), each speed's
// summary on standard error once that speed is done, unless quiet.  0 when a station
// answered; 1 when none did ("no station answered", and with the station address 127 why
// such a station is not found) or a stop signal came; 2 when the scan cannot start.
int RunScan(Console& console, const std::vector<int>& speeds, TerminalView& view, bool quiet);

// What the fleet needs of the runner, so that each station's run is the runner's own.
struct FleetHooks {
    // Sets up a fresh console as for a single run (settings, trace; first: the first one).
    std::function<void(Console& console, bool first)> configure;
    // Works off the queue; false unless every entry was done.
    std::function<bool(Console& console)> run;
    // Whether the run log can be written under this name (code page 1250); reports why not.
    std::function<bool(const std::string& cp1250Name)> checkLog;
};

// Runs the queue (arguments, code page 1250; asRequest as Console::StartUp takes it) once
// for each station, as if D<n> ended the arguments, on a fresh console each; saves each station's
// signed run log under logName with %a replaced by its address (when logName is not empty); then
// prints the table. A stop signal ends the fleet after the station it stopped, whose log is kept
// too. 0 when every station is done, else 1.
int RunFleet(const std::vector<std::uint8_t>& stations, const std::vector<std::string>& arguments,
             const std::vector<bool>& asRequest, const std::string& logName, TerminalView& view,
             const FleetHooks& hooks);

}  // namespace kovrin::batch
