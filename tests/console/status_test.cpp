// The status line's texts for a running, a good and a failed job.
#include "console/status.h"

#include <gtest/gtest.h>

#include "console/formtexts.h"

namespace kovrin {
namespace {

std::string S(std::string_view a) {
    return std::string(a);
}

TEST(Status, RunningJobShowsWhatIsKnown) {
    JobProgress started;
    started.fileJob = started.running = true;
    JobProgress going = started;
    going.jobLines = 300;
    going.percent = 42;
    going.bytesPerSecond = 10300;
    going.secondsLeft = 16.2;
    JobProgress counted = started;  // lines counted, nothing moved yet
    counted.jobLines = 300;
    const std::string sep = S(txt::kSeparator);
    const struct {
        JobProgress progress;
        std::string_view file;
        std::string text;
    } cases[] = {
        {started, "/data/img.s19", "img.s19"},
        {counted, "img.s19", "img.s19" + sep + "0 %"},
        {going, "C:\\data\\img.s19",
         "img.s19" + sep + "42 %" + sep + "10.3 kB/s" + S(txt::kTimeLeft) + "0:17"},
    };
    for (const auto& c : cases) EXPECT_EQ(JobStatusText(c.progress, c.file), c.text) << c.file;
}

TEST(Status, EndTexts) {
    JobProgress moved;
    moved.dataBytes = 2048;
    const std::string done = S(txt::kJobDone);
    EXPECT_EQ(JobDoneText("", moved), done);  // a command job
    EXPECT_EQ(JobDoneText("a/img.s19", {}), done + ": img.s19");
    EXPECT_EQ(JobDoneText("a/img.s19", moved), done + ": img.s19" + S(txt::kSeparator) + "2048 B");

    const std::string failed = S(txt::kJobFailed);
    const std::string long_(200, 'x');
    const struct {
        std::string failure;
        std::string text;
    } cases[] = {
        {"Zastaven. ", failed + "Zastaven."},
        {"\r\n  first line \r\nsecond line\n", failed + "first line"},
        {"", failed},
        {long_ + "\nmore", failed + std::string(kFailureShown - 1, 'x') + "\x85"},
        {std::string(kFailureShown, 'y'), failed + std::string(kFailureShown, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(JobFailedText(c.failure), c.text) << c.failure;
}

TEST(Status, PortLine) {
    const std::string sep = S(txt::kSeparator);
    EXPECT_EQ(PortLineText("COM3", "", ""), "COM3");
    EXPECT_EQ(PortLineText("COM3", "FTDI 0403:6001", ""), "COM3" + sep + "FTDI 0403:6001");
    EXPECT_EQ(PortLineText("COM3", "FTDI", "COM3: access denied\r\nin use\n"),
              "COM3: access denied  in use");
}

}  // namespace
}  // namespace kovrin
