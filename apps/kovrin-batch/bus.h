// The runner's bus modes: the live list (--scan) and a fleet of stations (--stations).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/closingtable.h"
#include "console/console.h"
#include "record.h"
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

// One unit of a run: a port, and a station of --stations on it.
struct Unit {
    std::string device;                   // as given (--port): opened whatever the arguments select
    std::string shortName;                // code page 1250: PortShortName, what %p stands for
    std::optional<std::uint8_t> station;  // none: the address the arguments give
    // The run log names the unit (Console::unitPort): a run over several ports or stations.
    bool named = false;
};

// What a unit's run needs of the runner, so that each unit's run is the runner's own.
struct FleetHooks {
    // Sets up a fresh console as for a single run (settings, trace; first: the port's first
    // unit).  May throw Exception (the trace file).
    std::function<void(Console& console, const Unit& unit, bool first)> configure;
    // Works off the queue: Done when every entry was done, Failed, or Stopped.
    std::function<JobResult(Console& console, Tucom& port, TerminalView& view, const Unit& unit)>
        run;
    // Whether the run log can be written under this name (code page 1250); reports why not
    // on the unit's view.
    std::function<bool(const std::string& cp1250Name, TerminalView& view)> checkLog;
    Record* record = nullptr;  // --json, or none
};

// Whether an argument (code page 1250) queues a file per unit: a file name with %a or %p.
bool NamesUnitFile(std::string_view argument);

// The arguments (code page 1250) for one unit: in every file name %p replaced by the port's
// short name and %a by the station's address (without a station, the address the arguments
// select), requests left as they stand.
std::vector<std::string> UnitArguments(const std::vector<std::string>& arguments,
                                       const std::vector<bool>& asRequest,
                                       std::string_view shortName,
                                       std::optional<std::uint8_t> station);

// Runs the queue (arguments, code page 1250; asRequest as Console::StartUp takes it) on one
// unit on a fresh console, as if D<n> ended the arguments when the unit has a station; saves
// its signed run log under logName with %p and %a replaced (when logName is not empty).  A
// port that cannot be opened is the row's failure.
UnitRow RunUnit(const Unit& unit, const std::vector<std::string>& arguments,
                const std::vector<bool>& asRequest, const std::string& logName, TerminalView& view,
                const FleetHooks& hooks, bool first);

// Runs the queue on one port: once (no stations), or for each station in turn.  A stop signal
// ends it after the station it stopped, whose log is kept too.  One row for each unit run.
std::vector<UnitRow> RunPort(const Unit& port, const std::vector<std::uint8_t>& stations,
                             const std::vector<std::string>& arguments,
                             const std::vector<bool>& asRequest, const std::string& logName,
                             TerminalView& view, const FleetHooks& hooks);

}  // namespace kovrin::batch
