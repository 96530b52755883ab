// The run's record events (docs/json.md) built from the console's records: the code that
// kovrin-batch's --json and the record saved beside a run log share.  Each event is one
// JSON line, stamped with the time it is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/closingtable.h"
#include "console/progress.h"
#include "console/queue.h"
#include "console/records.h"
#include "console/settings.h"

namespace kovrin {

// Where a console's job events belong: the port's short name (code page 1250) and, in a
// run over several stations, the station.
struct RecordUnit {
    std::string port;
    std::optional<int> station;
};

// A port of run-start's "ports": its short name and the device as given (code page 1250;
// empty for the arguments' own port).
struct RecordPort {
    std::string port;
    std::string device;
};

// run-start: the settings the arguments select (speed, parity, time-out, handshake,
// read-back, addresses), the ports, the stations of --stations and the queue.
std::string RunStartEvent(const Settings& settings, const std::vector<RecordPort>& ports,
                          const std::vector<std::uint8_t>& stations, const Queue& queue);
// job-start: a file job (with the file's size, kind and SHA-256) or a command job.
std::string JobStartEvent(const RecordUnit& unit, std::string_view entry, bool file);
// progress of a file job.
std::string ProgressEvent(const RecordUnit& unit, std::string_view file, const JobProgress& p);
// job-end.
std::string JobEndEvent(const RecordUnit& unit, const JobEnd& end);
// run-end: the rows of the closing table, their totals over the run's seconds, the exit
// status.
std::string RunEndEvent(const std::vector<UnitRow>& rows, double seconds, int exitStatus);

// When a running file job's progress is recorded: at most once a second, and whenever it
// passes a 10 % step.
class ProgressPace {
  public:
    void Restart();  // a job has started
    bool Due(const JobProgress& p);

  private:
    std::chrono::steady_clock::time_point last_{};
    int lastDecile_ = -1;
};

}  // namespace kovrin
