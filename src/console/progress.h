// The progress of a file job as the front ends show it: per cent of the file's lines,
// image data bytes per second (the data bytes of S2 records, not their text), time taken
// and time left.
//
// The counters are the worker's running totals since start-up; a job's share is what they
// gained since the job started.  An include adds its own lines to the job's count when it
// is read, so the per cent can step back a little then.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kovrin {

using ProgressClock = std::chrono::steady_clock;

// The worker's counters at one moment.
struct ProgressCounters {
    std::int64_t totalLines = 0;
    std::int64_t doneLines = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t blocks = 0;  // blocks the station accepted
};

struct JobProgress {
    bool fileJob = false;  // false: nothing to show (no file job since start-up)
    bool running = false;  // the job runs still
    int percent = 0;       // lines of the job done, 0..100
    std::int64_t jobLines = 0;
    std::int64_t doneLines = 0;
    std::uint64_t dataBytes = 0;  // S2 data bytes of the job so far
    std::uint64_t blocks = 0;     // blocks of the job the station accepted so far
    double elapsedSeconds = 0;
    double bytesPerSecond = 0;
    // The time left at the pace so far; none before the first line is done.
    std::optional<double> secondsLeft;
};

// The progress of a job that started with `start` counters at `startTime`.
JobProgress MeasureProgress(const ProgressCounters& start, ProgressClock::time_point startTime,
                            const ProgressCounters& now, ProgressClock::time_point nowTime,
                            bool running);

// "0:07", "12:34", "1:02:03", rounded up: a time left never reads "0:00" too early.
std::string FormatDuration(double seconds);
// The same for a time taken, whole seconds gone (3.2 s reads "0:03").
std::string FormatElapsed(double seconds);
// "512 B/s", "10.3 kB/s", "1.21 MB/s" (decimal units).
std::string FormatRate(double bytesPerSecond);

// The progress line: "42 %  13766/32770 lines  1024 blocks  10.3 kB/s  0:12 taken  0:17 left";
// "repeating" in place of the time left while a request or block is sent again.
std::string ProgressLine(const JobProgress& progress, bool repeating);

// The line cut to fit a terminal of `columns` columns without wrapping (one column is left
// for the cursor); unchanged when the width is unknown.
std::string FitToWidth(std::string line, std::optional<int> columns);

// A run's totals, for the summary at its end.
struct RunTotals {
    std::uint64_t dataBytes = 0;  // S2 data bytes placed
    std::uint64_t blocks = 0;     // blocks the station accepted
    double seconds = 0;
    std::uint64_t repeats = 0;       // attempts after the first, requests and blocks
    std::uint64_t lateDropped = 0;   // late replies dropped
    std::uint64_t lineErrors = 0;    // line errors logged
    std::uint64_t unsureJobs = 0;    // jobs in which a reply came that nothing was owed
    std::uint64_t noiseReports = 0;  // "Šum na lince" reports logged
    std::uint64_t unrecognised = 0;  // "Nerozpoznaná odezva" lines logged
};

// "262144 data bytes, 2048 blocks, 0:27, 9.7 kB/s, 0 repeats, 0 late replies dropped,
// 0 line errors, 0 noise reports, 0 unrecognised replies" (the time taken as FormatElapsed,
// the rate over the whole time), and ", reply count unsure in 1 job" when a duplicate reply
// came.
std::string FormatTotals(const RunTotals& totals);

// The text a window shows on its progress bar: the per cent of a file job ("42 %"; the time
// left is the status line's); empty for a command job and before the first line of the file
// is counted.
std::string ProgressBarText(const JobProgress& progress);

}  // namespace kovrin
