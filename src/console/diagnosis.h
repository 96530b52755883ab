// Why a job failed, as the front ends say it beside the run log: the line's census of the
// unanswered request (engine's FailedWait), the port's settings and, where a front end ran
// one, a short live list of the line after the failure.  The run log keeps its own texts;
// this is one English line for the operator, the same in every front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/ucom.h"

namespace kovrin {

struct JobDiagnosis {
    std::string port;  // as the settings name it (code page 1250): "COM1", "/dev/ttyUSB0"
    int speed = 0;     // the speed the driver holds
    int parity = 0;    // 0 none, 1 odd, 2 even
    int station = 0;   // channel 1's station and source address
    int source = 0;
    LineCensus census;          // what the line brought from the first attempt to the failure
    std::string deviceFailure;  // the system's reason for a failed read or write, or empty
    // The stations that answered a short live list after the failure, in address order;
    // none when no live list was run.
    std::optional<std::vector<int>> liveStations;
};

// The port failed under the job (a read or write the device refused): a live list would
// learn nothing.
bool PortFailed(const JobDiagnosis& d);

// "no reply from station 5 to source address 100 on /dev/ttyUSB0 at 38400 Bd, parity none: "
// and what the line showed, the likely cause and the next step (code page 1250, one line).
std::string DiagnosisText(const JobDiagnosis& d);

// A failed job on a window's status line: the diagnosis when there is one, else the
// failure's headline (JobFailedText); the tip holds the failure whole and the diagnosis.
struct FailedStatus {
    std::string text;
    std::string tip;
};
FailedStatus JobFailedStatus(std::string_view failure, const std::optional<JobDiagnosis>& d,
                             const std::string& failureFile = {});

}  // namespace kovrin
