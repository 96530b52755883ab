#include "console/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/messages.h"

namespace kovrin {

JobProgress MeasureProgress(const ProgressCounters& start, ProgressClock::time_point startTime,
                            const ProgressCounters& now, ProgressClock::time_point nowTime,
                            bool running) {
    JobProgress p;
    p.fileJob = true;
    p.running = running;
    p.jobLines = std::max<std::int64_t>(now.totalLines - start.totalLines, 0);
    p.doneLines = std::clamp<std::int64_t>(now.doneLines - start.doneLines, 0, p.jobLines);
    p.dataBytes = now.dataBytes >= start.dataBytes ? now.dataBytes - start.dataBytes : 0;
    p.elapsedSeconds = std::max(std::chrono::duration<double>(nowTime - startTime).count(), 0.0);
    if (p.jobLines > 0) p.percent = static_cast<int>(p.doneLines * 100 / p.jobLines);
    if (p.elapsedSeconds > 0)
        p.bytesPerSecond = static_cast<double>(p.dataBytes) / p.elapsedSeconds;
    if (p.doneLines > 0 && p.jobLines > 0) {
        const double share = static_cast<double>(p.doneLines) / static_cast<double>(p.jobLines);
        p.secondsLeft = p.elapsedSeconds * (1.0 - share) / share;
    }
    return p;
}

std::string FormatDuration(double seconds) {
    const long long total = seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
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

std::string ProgressBarText(const JobProgress& progress) {
    if (!progress.fileJob || progress.jobLines <= 0) return {};
    std::string text = std::to_string(progress.percent) + " %";
    if (progress.running && progress.secondsLeft)
        text += std::string(msg::kTimeLeft) + FormatDuration(*progress.secondsLeft);
    return text;
}

}  // namespace kovrin
