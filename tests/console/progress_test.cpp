// The progress of a file job from the worker's running counters.
#include "console/progress.h"

#include <gtest/gtest.h>

namespace kovrin {
namespace {

using namespace std::chrono_literals;

TEST(Progress, AJobsShareOfTheRunningCounters) {
    // Only the difference between the two times counts, so the clock's epoch will do as a start.
    const ProgressClock::time_point t0{};
    // An earlier job left 100 lines and 5000 data bytes behind.
    const ProgressCounters start{100, 100, 5000};
    // The counters are lines read, lines done and data bytes, each taken relative to start. For
    // {300, 150, 7000} after 2 s: 50 of 200 lines is 25 %, 2000 bytes in 2 s is 1000 B/s, and the
    // other 150 lines need 2 s * 150 / 50 = 6 s. With no line done there is no pace to reckon
    // from, hence no time left.
    const struct {
        ProgressCounters now;
        std::chrono::milliseconds after;
        int percent;
        double rate;
        std::optional<double> left;
    } cases[] = {
        {{100, 100, 5000}, 0ms, 0, 0, std::nullopt},       // the file is not read yet
        {{300, 100, 5000}, 500ms, 0, 0, std::nullopt},     // read, nothing done
        {{300, 150, 7000}, 2000ms, 25, 1000, 6.0},         // a quarter in 2 s: 6 s left
        {{300, 299, 15000}, 4000ms, 99, 2500, 4.0 / 199},  // rounds down: never 100 too early
        {{300, 300, 15000}, 5000ms, 100, 2000, 0.0},
        {{300, 350, 15000}, 5000ms, 100, 2000, 0.0},  // clamped to the job's lines
    };
    for (const auto& c : cases) {
        const JobProgress p = MeasureProgress(start, t0, c.now, t0 + c.after, true);
        EXPECT_TRUE(p.fileJob);
        EXPECT_EQ(p.percent, c.percent) << c.now.doneLines;
        EXPECT_DOUBLE_EQ(p.bytesPerSecond, c.rate) << c.now.doneLines;
        // Fatal on a mismatch, because the check below dereferences secondsLeft.
        ASSERT_EQ(p.secondsLeft.has_value(), c.left.has_value()) << c.now.doneLines;
        if (c.left) {
            EXPECT_NEAR(*p.secondsLeft, *c.left, 1e-9) << c.now.doneLines;
        }
    }
}

TEST(Progress, DurationsAndRatesRead) {
    EXPECT_EQ(FormatDuration(0), "0:00");
    EXPECT_EQ(FormatDuration(6.2), "0:07");  // rounded up: never "0:00 left" too early
    EXPECT_EQ(FormatDuration(754), "12:34");
    EXPECT_EQ(FormatDuration(3723), "1:02:03");
    // A time taken counts whole seconds gone: 3.2 s is "0:03", not "0:04".
    EXPECT_EQ(FormatElapsed(3.2), "0:03");
    EXPECT_EQ(FormatElapsed(59.99), "0:59");
    EXPECT_EQ(FormatElapsed(3600), "1:00:00");
    // A negative time is shown as zero.
    EXPECT_EQ(FormatElapsed(-1), "0:00");
    EXPECT_EQ(FormatRate(512), "512 B/s");
    // Units step by 1000, not 1024; kB keeps one decimal and MB two.
    EXPECT_EQ(FormatRate(10340), "10.3 kB/s");
    EXPECT_EQ(FormatRate(1210000), "1.21 MB/s");
}

TEST(Progress, TotalsReadAsOneLine) {
    // The rate is derived: 262144 bytes / 27.4 s is about 9567 B/s, shown as 9.6 kB/s. Time taken
    // rounds down to 0:27. Counters left out of the braces read as zero.
    EXPECT_EQ(FormatTotals({262144, 2048, 27.4, 3, 1, 0}),
              "262144 data bytes, 2048 blocks, 0:27, 9.6 kB/s, 3 repeats, "
              "1 late reply dropped, 0 line errors, 0 noise reports, 0 unrecognised replies");
    // Each count of one takes the singular. Zero seconds gives 0 B/s instead of a division by
    // zero.
    EXPECT_EQ(FormatTotals({1, 1, 0, 1, 2, 1, 0, 1, 1}),
              "1 data byte, 1 block, 0:00, 0 B/s, 1 repeat, 2 late replies dropped, 1 line error, "
              "1 noise report, 1 unrecognised reply");
    // The seventh value is the jobs with an unsure reply count; it is printed last, and only when
    // it isn't zero.
    EXPECT_EQ(
        FormatTotals({1, 1, 0, 0, 0, 0, 2, 129, 10}),
        "1 data byte, 1 block, 0:00, 0 B/s, 0 repeats, 0 late replies dropped, 0 line errors, "
        "129 noise reports, 10 unrecognised replies, reply count unsure in 2 jobs");
}

TEST(Progress, LineWithBlocksTimeLeftOrRepeating) {
    JobProgress p;
    p.fileJob = true;
    p.running = true;
    p.percent = 42;
    p.doneLines = 13766;
    p.jobLines = 32770;
    p.blocks = 1024;
    p.bytesPerSecond = 10340;
    p.elapsedSeconds = 12.9;
    p.secondsLeft = 16.2;
    // The two times round in opposite directions: 12.9 s taken goes down to 0:12, 16.2 s left goes
    // up to 0:17.
    EXPECT_EQ(ProgressLine(p, false),
              "42 %  13766/32770 lines  1024 blocks  10.3 kB/s  0:12 taken  0:17 left");
    // While repeating, the word takes the place of the time left, although secondsLeft is still
    // set.
    EXPECT_EQ(ProgressLine(p, true),
              "42 %  13766/32770 lines  1024 blocks  10.3 kB/s  0:12 taken  repeating");
    p.running = false;
    p.blocks = 0;  // a script: no blocks to count
    // Once the job isn't running, neither the time left nor "repeating" is shown, even with the
    // flag passed as true.
    EXPECT_EQ(ProgressLine(p, true), "42 %  13766/32770 lines  10.3 kB/s  0:12 taken");
}

TEST(Progress, LineFitsTheTerminalWithAColumnToSpare) {
    const std::string line = "42 %  13766/32770 lines";
    EXPECT_EQ(FitToWidth(line, std::nullopt), line);
    EXPECT_EQ(FitToWidth(line, 80), line);
    // The line has 23 characters, so 24 columns is the narrowest width that keeps it whole; at 23
    // it is cut to 22.
    EXPECT_EQ(FitToWidth(line, 24), line);
    EXPECT_EQ(FitToWidth(line, 23), "42 %  13766/32770 line");
    EXPECT_EQ(FitToWidth(line, 10), "42 %  137");
    EXPECT_EQ(FitToWidth(line, 1), "");
}

}  // namespace
}  // namespace kovrin
