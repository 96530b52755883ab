// The telegram trace on the in-memory line: what the receiver and the transmitter put in
// it, in order, and when it may change.
#include "link/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/messages.h"
#include "loop_fixture.h"
#include "platform/text.h"
#include "protocol/describe.h"

namespace kovrin {
namespace {

using namespace test;

// Checks the text that a telegram trace writes, both when the receiver and transmitter drive it
// over an in-memory line and when its methods are called directly. For a run on the line, the
// trace is attached with SetTrace while the port is closed, gathers lines while it is open, and is
// detached and destroyed before the file is read. Lines cuts off the time columns, which differ
// from run to run, so that the rest can be compared as plain text.
class Trace : public LoopFixture {
  protected:
    // The tests share one file name, so the file goes after each of them. A test that created none
    // is fine: removing a missing file is no error.
    ~Trace() override { std::filesystem::remove(file); }

    // The trace's lines once it is closed, without the time columns; checks that each
    // timed line's second column is its time since the timed line before.
    std::vector<std::string> Lines() {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        long long previous = 0;
        for (std::string read; std::getline(in, read);) {
            if (read[0] == '#') {
                lines.push_back(read);
                continue;
            }
            // A dump line leaves both time columns blank, so its first character stands at 27 or
            // beyond; a timed line has digits before that.
            if (read.find_first_not_of(' ') >= kTimes) {  // a dump line
                lines.push_back(read.substr(kTimes));
                continue;
            }
            // Columns 0 to 11 hold the time; the 15 from 12 to 26 hold a blank, the delta and a
            // blank, and stoll skips leading blanks. As previous starts at 0, the first timed
            // line's delta must equal its time.
            const long long us = std::stoll(read.substr(0, 12));
            const long long delta = std::stoll(read.substr(12, kTimes - 12));
            EXPECT_EQ(delta, us - previous) << read;
            EXPECT_GE(delta, 0) << read;
            previous = us;
            lines.push_back(read.substr(kTimes));
        }
        return lines;
    }

    static constexpr std::size_t kTimes = 12 + 1 + 13 + 1;  // time, delta and their blanks

    // The process number keeps test processes that run side by side from writing to one file.
    std::string file = (std::filesystem::temp_directory_path() /
                        ("kovrin-trace-" + std::to_string(getpid()) + ".txt"))
                           .string();
};

TEST_F(Trace, TelegramsDroppedBytesAndLineErrorsInLineOrder) {
    auto trace = std::make_unique<TelegramTrace>(file, false);
    com->SetTrace(trace.get());
    Open();
    com->otevrikanal(1, 100, 127);

    const Bytes request = Telegram(127, 100, {0x47, 0xF5, 'I', '0', 0x0A});
    Send(*com, 1, {0x47, 0xF5, 'I', '0', 0x0A});
    // Five payload bytes make 13 on the line, with eight for header, addresses, sum and end byte.
    // Waiting for them here puts the request ahead of the replies.
    ASSERT_EQ(Wire(13).size(), 13u);

    const Bytes reply = Telegram(100, 127, {0x07, 0xF5, 'o', 'k'});
    const Bytes longReply =
        Telegram(100, 127, {0x07, 0xF5, '0', '1', '2', '3', '4', '5', '6', '7'});
    Bytes badSum = reply;
    // The sum stands last but one; flipping its lowest bit turns B9 into B8 and leaves the rest,
    // end byte included, correct.
    badSum[badSum.size() - 2] ^= 1;
    line->Send({'A', 'B'});
    line->Send(reply);
    line->Send(badSum);
    line->Send(reply, CE_FRAME);  // a character error after its last byte spoils it
    line->Send({0xE5});
    line->Send(longReply);
    ASSERT_EQ(Receive(*com, 1).bytes, (Bytes{0x07, 0xF5, 'o', 'k'}));
    ASSERT_EQ(Receive(*com, 1).polls, -1);
    ASSERT_EQ(Receive(*com, 1).bytes.size(), 10u);
    com->zavri();
    com->SetTrace(nullptr);
    trace.reset();

    // Telegrams of 12 and 13 bytes fit on their own line; the long reply has 18 and goes to a dump
    // of 16 bytes and then 2. Those two take 5 characters of hex where a full row has 47 and 2
    // blanks, hence 49 - 5 = 44 blanks. The sum 7B is printable and shows as itself, the 16 as a
    // dot.
    const std::vector<std::string> expected = {
        "note port " + line->Name() + " opened: 19200 Bd, parity none, RTS keyed, time-out 100 ms",
        "note channel 1: source 100, station 127",
        "out  SD2 DA=127 SA=100 FC=0x47 F5 text \"I0\" | " + HexBytes(request),
        "drop noise, 2 bytes | 41 42",
        "in   SD2 DA=100 SA=127 FC=0x07 F5 text \"ok\" | " + HexBytes(reply),
        "drop bad check, 12 bytes | " + HexBytes(badSum),
        "err  " + Text(msg::kFrameError),
        "drop line error, 12 bytes | " + HexBytes(reply),
        "in   SC | E5",
        "in   SD2 DA=100 SA=127 FC=0x07 F5 text \"01234567\"",
        "     0000  68 0C 0C 68 64 7F 07 F5 30 31 32 33 34 35 36 37  h..hd...01234567",
        "     0010  " + HexBytes(std::span(longReply).subspan(16)) + std::string(44, ' ') +
            static_cast<char>(longReply[16]) + ".",
        "note port closed",
    };
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("# kovrin telegram trace, opened "), std::string::npos);
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, expected);
}

// The adapter's latency timer as the driver reports it after the open: shown on the port's
// line, and above 2 ms warned about in the trace and to the port's user, never by the link
// layer on standard error.
TEST_F(Trace, AUsbAdaptersLatencyTimerIsShownAndASlowOneWarnedAbout) {
    const std::string warning = "warning: " + line->Name() +
                                " holds received bytes up to 16 ms (the adapter's latency "
                                "timer); set it to 1 ms";
    const struct {
        std::optional<int> timer;
        std::string suffix;
        bool warns;
    } cases[] = {{std::nullopt, "", false},
                 {1, ", adapter latency 1 ms", false},
                 {2, ", adapter latency 2 ms", false},
                 {16, ", adapter latency 16 ms", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        line->SetLatencyTimer(c.timer);
        auto trace = std::make_unique<TelegramTrace>(file, false);
        com->SetTrace(trace.get());
        testing::internal::CaptureStderr();
        Open();
        const std::string err = testing::internal::GetCapturedStderr();
        com->zavri();
        com->SetTrace(nullptr);
        trace.reset();
        EXPECT_EQ(com->adapterLatency(), c.timer);
        // The port's line ends with the timer; the warning is a line of its own.
        const auto endsWith = [](const std::string& l, const std::string& end) {
            return l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0;
        };
        int ports = 0, warnings = 0;
        for (const std::string& l : Lines()) {
            if (l.find("port " + line->Name()) != std::string::npos) {
                ++ports;
                EXPECT_TRUE(endsWith(l, "RTS keyed, time-out 100 ms" + c.suffix)) << l;
            }
            if (endsWith(l, warning)) ++warnings;
        }
        // One port line per round holds because each trace starts the same file afresh.
        EXPECT_EQ(ports, 1);
        EXPECT_EQ(warnings, c.warns ? 1 : 0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(com->SlowAdapterWarning(), c.warns ? warning : "");
    }
}

TEST_F(Trace, ChangesOnlyWhileThePortIsClosed) {
    TelegramTrace trace(file, false);
    Open();
    EXPECT_THROW(com->SetTrace(&trace), std::logic_error);
    com->zavri();
    EXPECT_NO_THROW(com->SetTrace(&trace));
    // The trace lives on the stack and is gone before the fixture's port, so it must be detached
    // here.
    com->SetTrace(nullptr);
}

TEST_F(Trace, TheWorkersNotesAndWhatComesAfterFinishing) {
    TelegramTrace trace(file, false);
    // 300250 microseconds are 300.25 ms, written with one decimal as 300.2.
    trace.EmptyWait(std::chrono::microseconds(300'250));
    trace.Repeat(2, 9);
    trace.LateReplyDropped();
    trace.Finish();
    trace.Note("after the end");  // dropped: the file is closed
    trace.Finish();
    // Neither the late note nor the second Finish counts as a write failure.
    EXPECT_EQ(trace.WriteFailure(), "");
    std::vector<std::string> lines = Lines();
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "note wait ended empty after 300.2 ms",
                         "note repeat, attempt 2 of 9",
                         "note late reply dropped: the \"in\" line before belongs to no request "
                         "waiting",
                     }));
}

TEST_F(Trace, AFileThatCannotBeCreatedFailsWithItsName) {
    const std::string bad = "/nonexistent-dir/trace.txt";
    EXPECT_EQ(FailureOf([&] { TelegramTrace t(bad, false); }), "Cannot create file " + bad);
}

}  // namespace
}  // namespace kovrin
