// Process-wide services of the system: the user's requests to stop, and timer precision.
//
// POSIX (process_linux.cpp): SIGINT, SIGTERM, SIGHUP and SIGPIPE; timer slack of 1 us
// (prctl).
// Windows (process_win32.cpp): Ctrl+C, Ctrl+Break and closing the console window (also
// log-off and shut-down).  For a close, the system ends the process once the handler
// returns, so the handler holds the system off until main has finished and the process
// exits (the system allows some five seconds); timer resolution of 1 ms (timeBeginPeriod).
#pragma once

namespace kovrin {

// Installs the handlers.  From then on a stop request sets the flag that StopRequested
// reads, instead of ending the process.  Call it first thing in main, so that no early
// request ends the process without its work done.  POSIX: the signals are unblocked as
// well, and one that came while a blocking mask was inherited is taken at once.
void CatchStopRequests();

// True once the user has asked the process to stop.  Safe from any thread.
bool StopRequested();

// Asks the system to end timed waits on time rather than late by its default slack; for
// the station's pacing of a line's character timing.
void RequestPreciseTimers();

}  // namespace kovrin
