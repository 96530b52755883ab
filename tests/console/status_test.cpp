// The status line's texts for a running, a good and a failed job.
#include "console/status.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/formtexts.h"
#include "engine/messages.h"
#include "platform/cp1250.h"
#include "support/temp_dir.h"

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
    JobEnd moved;
    moved.dataBytes = 2048;
    const std::string done = S(txt::kJobDone);
    EXPECT_EQ(JobDoneText("", moved), done);  // a command job
    EXPECT_EQ(JobDoneText("a/img.s19", {}), done + ": img.s19");
    EXPECT_EQ(JobDoneText("a/img.s19", moved), done + ": img.s19" + S(txt::kSeparator) + "2048 B");
    // The line's troubles, each counted apart and only when there were any.
    JobEnd noisy = moved;
    noisy.noiseReports = 12;
    noisy.lineErrors = 1;
    EXPECT_EQ(Cp1250ToUtf8(JobDoneText("img.s19", noisy)),
              "Hotovo: img.s19 – 2048 B – šum 12×, chyba linky 1×");
    noisy.unrecognised = 4;
    EXPECT_EQ(Cp1250ToUtf8(JobDoneText("", noisy)),
              "Hotovo – šum 12×, nerozpoznaná odezva 4×, chyba linky 1×");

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

// The run log counts a file's lines from 0 and only says that a record is bad; the front
// ends count from 1, keep the log's number beside it and say why.
TEST(Status, AFailureAtALineOfAFileAsPeopleCountIt) {
    test::TempDir dir;
    // A record longer than the failure quotes (256 characters): read from the file again.
    std::string longRecord = "S284000000";
    for (int k = 0; k < 128; ++k) longRecord += "00";
    longRecord += "7C";  // the right checksum is 0x7B
    const std::string image = dir / "long.s24";
    test::WriteFile(image, "S0060000653265FD\r\n\r\n" + longRecord + "\r\n");
    const std::string bad = S(msg::kBadLine);
    const std::string line = S(msg::kFileLine);
    const struct {
        std::string failure;
        std::string text;
    } cases[] = {
        {"Soubor:a/img.s24" + line + "3 :" + bad + "S2070123051122336A ",
         "a/img.s24 line 4 (" + line.substr(1) +
             "3): checksum 0x6A, the record's bytes sum to 0x96 (0x69 expected)"},
        {"Soubor:img.s24" + line + "0 :" + bad + "s2070123051122 ",  // an image's "s"
         "img.s24 line 1 (" + line.substr(1) +
             "0): count 0x07 gives 18 characters, the line has 14"},
        {"Soubor:" + image + line + "2 :" + bad + longRecord.substr(0, 256) + "\x85 ",
         image + " line 3 (" + line.substr(1) +
             "2): checksum 0x7C, the record's bytes sum to 0x84 (0x7B expected)"},
        {"Soubor:x.cmd" + line + "1 :" + S(msg::kNegativeReply) + " ",
         "x.cmd line 2 (" + line.substr(1) + "1): " + S(msg::kNegativeReply)},
        {S(msg::kStationSilent) + " ", ""},
        {"Soubor:x.cmd :" + S(msg::kNegativeReply), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureForPeople(c.failure), c.text) << c.failure;
    // The status line names the file by the last part of its name.
    EXPECT_EQ(JobFailedText(cases[0].failure), S(txt::kJobFailed) + "img.s24 line 4 (" +
                                                   line.substr(1) +
                                                   "3): checksum 0x6A, the record's bytes sum "
                                                   "to 0x96 (0x69 expected)");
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
