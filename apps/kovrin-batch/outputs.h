// The files a run writes besides its output: the saved run log (--log) and the telegram
// trace (--trace).  Checked before anything else is touched, so that a mistake costs no
// download and no input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/batchoptions.h"
#include "console/console.h"
#include "console/readahead.h"
#include "terminal.h"

namespace kovrin::batch {

// The names the run log is saved under (code page 1250): cp1250Log with "%p" replaced by
// each port's short name (shortNames, code page 1250), and with --stations one for each
// station, "%a" replaced by its address.  Empty without --log.
std::vector<std::string> LogNames(const Options& o, const std::string& cp1250Log,
                                  const std::vector<std::string>& shortNames);

// Usage errors, reported on standard error (false): a log name or the trace (code page
// 1250; empty, or "-" for standard error: no file) reaching a file the queue reads, by
// whatever name, or a log name and the trace standing for one file.
bool CheckOutputNames(const std::vector<std::string>& logNames, const std::string& cp1250Trace,
                      const QueueAhead& queue, TerminalView& view);

// --json's file (code page 1250; none for standard output) is checked like the logs: no file
// the queue reads, no run log and no trace.  Reports the first clash; false when there is one.
bool CheckRecordName(const std::string& cp1250Record, const std::vector<std::string>& logNames,
                     const std::vector<std::string>& traceNames, const QueueAhead& queue,
                     TerminalView& view);

// The run log must be writable before a download of many minutes starts, not after it: a
// temporary file is made beside it and removed again, as the save will do (nothing of the
// old log is touched).  A named pipe or a device is refused, never opened.  cp1250Name is
// the name SaveLog writes.  Reports the system's reason and returns false when it cannot
// be written.
bool CheckLogFile(const std::string& cp1250Name, TerminalView& view);

// A usage error, reported on standard error (false): a log folder without room for the
// logs saved in it, each of at least logBytes (QueueAhead::logBytes), or a file-size limit
// below that.  A folder that cannot be looked at is left to CheckLogFile.
bool CheckLogRoom(const std::vector<std::string>& logNames, std::uint64_t logBytes,
                  TerminalView& view);

// At the end of a run: ends the trace and reports a write that failed on standard error.
// Returns the failure (empty when none), which the run's summary also shows.
std::string FinishTrace(Console& console, TerminalView& view);

}  // namespace kovrin::batch
