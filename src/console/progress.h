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
};

struct JobProgress {
    bool fileJob = false;  // false: nothing to show (no file job since start-up)
    bool running = false;  // the job runs still
    int percent = 0;       // lines of the job done, 0..100
    std::int64_t jobLines = 0;
    std::int64_t doneLines = 0;
    std::uint64_t dataBytes = 0;  // S2 data bytes of the job so far
    double elapsedSeconds = 0;
    double bytesPerSecond = 0;
    // The time left at the pace so far; none before the first line is done.
    std::optional<double> secondsLeft;
};

// The progress of a job that started with `start` counters at `startTime`.
JobProgress MeasureProgress(const ProgressCounters& start, ProgressClock::time_point startTime,
                            const ProgressCounters& now, ProgressClock::time_point nowTime,
                            bool running);

// "0:07", "12:34", "1:02:03" (seconds rounded up).
std::string FormatDuration(double seconds);
// "512 B/s", "10.3 kB/s", "1.21 MB/s" (decimal units).
std::string FormatRate(double bytesPerSecond);

// The text a window shows on its progress bar, in code page 1250: the per cent of a file
// job, and the time left while it runs ("42 % – zbývá 0:17"); empty for a command job and
// before the first line of the file is counted.
std::string ProgressBarText(const JobProgress& progress);

}  // namespace kovrin
