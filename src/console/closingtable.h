// The table kovrin-batch prints at the end of a run over several ports or stations: one row
// for each port and station, and a totals row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/runrecord.h"

namespace kovrin {

// How one station (or one port without --stations) ended.
struct UnitRow {
    std::string port;            // the port's short name (PortShortName)
    std::optional<int> station;  // none: the port's own station address, not chosen per row
    JobResult outcome = JobResult::Done;
    std::string result;  // code page 1250: "Dokončeno", or the failure's text
    std::uint64_t dataBytes = 0;
    std::uint64_t blocks = 0;
    double seconds = 0;
    std::uint64_t repeats = 0;
    std::uint64_t lateDropped = 0;
    std::uint64_t lineErrors = 0;
};

// The widest line of the table, the cursor's column left free on an 80-column terminal.
inline constexpr std::size_t kTableWidth = 79;

// The table in code page 1250, every line at most kTableWidth characters (a port's name is
// cut to 12): port, station ("-" where none), result, data bytes, time, repeats, late
// replies dropped, line errors; a result wider than its column wraps under the row, at
// blanks where it has them.  The totals row counts the rows done and adds the numbers;
// its time is the run's (seconds), the ports having run at once.
std::string FormatClosingTable(const std::vector<UnitRow>& rows, double seconds);

}  // namespace kovrin
