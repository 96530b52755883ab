// What kovrin-batch says beside the run log: the port a run without a port argument uses,
// and why a job failed (console/diagnosis.h), after a short live list of the line.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "terminal.h"

namespace kovrin::batch {

// With no port argument (none among the arguments, code page 1250, and no --port): names
// the port the run uses on standard error, and returns the device to open instead of COM1
// when COM1's device does not exist or is no working UART and exactly one serial port is
// listed (the --list-ports enumerator); empty to keep COM1.  With a port argument: empty,
// nothing said.
std::string ChooseDefaultPort(const std::vector<std::string>& arguments, TerminalView& view);

// After a run whose last job failed for an unanswered request: a live list of the line at
// the job's speed on the console's port, at most kDiagnosisScan long (none when the port itself
// failed or a stop was asked for), then the diagnosis line on standard error.  Nothing otherwise.
void SayWhyTheJobFailed(Console& console, Tucom& port, TerminalView& view);

inline constexpr auto kDiagnosisScan = std::chrono::seconds(2);

}  // namespace kovrin::batch
