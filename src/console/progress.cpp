/*
 * Turns two snapshots of the worker's running totals into a job's progress, and progress or a
 * run's totals into text. MeasureProgress does the arithmetic; ProgressLine and ProgressBarText
 * only format the JobProgress it fills. No state is kept between calls, so the caller must hold
 * the start counters and the start time.
 */
#include "console/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovrin {

JobProgress MeasureProgress(const ProgressCounters& start, ProgressClock::time_point startTime,
                            const ProgressCounters& now, ProgressClock::time_point nowTime,
                            bool running) {
    JobProgress p;
    p.fileJob = true;
    p.running = running;
    // The differences are kept at 0 or above, and doneLines within jobLines, which holds the per
    // cent in 0..100.
    p.jobLines = std::max<std::int64_t>(now.totalLines - start.totalLines, 0);
    p.doneLines = std::clamp<std::int64_t>(now.doneLines - start.doneLines, 0, p.jobLines);
    // These counters are unsigned: without the comparison, a total below its start value would
    // wrap to a huge number.
    p.dataBytes = now.dataBytes >= start.dataBytes ? now.dataBytes - start.dataBytes : 0;
    p.blocks = now.blocks >= start.blocks ? now.blocks - start.blocks : 0;
    p.elapsedSeconds = std::max(std::chrono::duration<double>(nowTime - startTime).count(), 0.0);
    // Integer division rounds down, so 199 of 200 lines read 99 and 100 appears only when every
    // line is done.
    if (p.jobLines > 0) p.percent = static_cast<int>(p.doneLines * 100 / p.jobLines);
    if (p.elapsedSeconds > 0)
        p.bytesPerSecond = static_cast<double>(p.dataBytes) / p.elapsedSeconds;
    if (p.doneLines > 0 && p.jobLines > 0) {
        // Assumes the remaining lines take as long as those done: 25 of 100 lines in 10 s give 10
        // * 0.75 / 0.25 = 30 s left.
        const double share = static_cast<double>(p.doneLines) / static_cast<double>(p.jobLines);
        p.secondsLeft = p.elapsedSeconds * (1.0 - share) / share;
    }
    return p;
}

namespace {

// Hours appear only from 3600 s on: 3723 gives 1, 62 % 60 = 2 and 3, so "1:02:03", while 754 gives
// "12:34".
std::string FormatSeconds(long long total) {
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

// "1 repeat", "2 repeats".
std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string FormatDuration(double seconds) {
    // Zero, negative and NaN input fail the comparison and read "0:00"; 0.2 s left reads "0:01".
    return FormatSeconds(seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0);
}

std::string FormatElapsed(double seconds) {
    return FormatSeconds(seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0);
}

std::string FormatRate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond < 1000)
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    else if (bytesPerSecond < 1e6)
        std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f MB/s", bytesPerSecond / 1e6);
    return text;
}

std::string ProgressLine(const JobProgress& p, bool repeating) {
    std::string line = std::to_string(p.percent) + " %  " + std::to_string(p.doneLines) + "/" +
                       std::to_string(p.jobLines) + " lines  ";
    if (p.blocks > 0) line += Count(p.blocks, "block", "blocks") + "  ";
    line += FormatRate(p.bytesPerSecond) + "  " + FormatElapsed(p.elapsedSeconds) + " taken";
    // While repeating, the estimate is left out even if there is one; a finished job shows
    // neither.
    if (p.running && repeating)
        line += "  repeating";
    else if (p.running && p.secondsLeft)
        line += "  " + FormatDuration(*p.secondsLeft) + " left";
    return line;
}

std::string FitToWidth(std::string line, std::optional<int> columns) {
    // A line exactly as long as the width is cut too: at 80 columns, 80 characters become 79.
    if (columns && *columns >= 1 && line.size() >= static_cast<std::size_t>(*columns))
        line.resize(static_cast<std::size_t>(*columns - 1));
    return line;
}

std::string FormatTotals(const RunTotals& t) {
    // A run of no measured time gets rate 0 instead of a division by zero.
    const double rate = t.seconds > 0 ? static_cast<double>(t.dataBytes) / t.seconds : 0;
    return Count(t.dataBytes, "data byte", "data bytes") + ", " +
           Count(t.blocks, "block", "blocks") + ", " + FormatElapsed(t.seconds) + ", " +
           FormatRate(rate) + ", " + Count(t.repeats, "repeat", "repeats") + ", " +
           Count(t.lateDropped, "late reply dropped", "late replies dropped") + ", " +
           Count(t.lineErrors, "line error", "line errors") + ", " +
           Count(t.noiseReports, "noise report", "noise reports") + ", " +
           Count(t.unrecognised, "unrecognised reply", "unrecognised replies") +
           (t.unsureJobs == 0 ? std::string()
                              : ", reply count unsure in " + Count(t.unsureJobs, "job", "jobs"));
}

std::string ProgressBarText(const JobProgress& progress) {
    if (!progress.fileJob || progress.jobLines <= 0) return {};
    return std::to_string(progress.percent) + " %";
}

}  // namespace kovrin
