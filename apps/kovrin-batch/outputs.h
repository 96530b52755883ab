// The files a run writes besides its output: the saved run log (--log) and the telegram
// trace (--trace).  Checked before anything else is touched, so that a mistake costs no
// download and no input.
#pragma once

#include <string>

#include "console/batchoptions.h"
#include "console/console.h"
#include "terminal.h"

namespace kovrin::batch {

// Usage errors, reported on standard error (false): --log or --trace naming a file that
// is an input of the run (an argument that names an existing file), or both naming the
// same file.  A trace of "-" goes to standard error and names no file.
bool CheckOutputNames(const Options& o, TerminalView& view);

// The run log must be writable before a download of many minutes starts, not after it: a
// temporary file is made beside it and removed again, as the save will do (nothing of the
// old log is touched).  A named pipe or a device is refused, never opened.  cp1250Name is
// the name SaveLog writes.  Reports and returns false when it cannot be written.
bool CheckLogFile(const std::string& cp1250Name, TerminalView& view);

// At the end of a run: ends the trace and reports a write that failed on standard error.
// Returns the failure (empty when none), which the run's summary also shows.
std::string FinishTrace(Console& console, TerminalView& view);

}  // namespace kovrin::batch
