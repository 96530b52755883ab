// The telegram trace on the in-memory line: what the receiver and the transmitter put in
// it, in order, and when it may change.
#include "link/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

class Trace : public LoopFixture {
  protected:
    ~Trace() override { std::filesystem::remove(file); }

    // The trace's lines once it is closed, without the leading time stamps.
    std::vector<std::string> Lines() {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string read; std::getline(in, read);) {
            const auto stamp = read.find_first_not_of(' ');
            const auto after = read.find(' ', stamp);
            lines.push_back(read[0] == '#' ? read : read.substr(after + 1));
        }
        return lines;
    }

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
    ASSERT_EQ(Wire(13).size(), 13u);

    const Bytes reply = Telegram(100, 127, {0x07, 0xF5, 'o', 'k'});
    Bytes badSum = reply;
    badSum[badSum.size() - 2] ^= 1;
    line->Send({'A', 'B'});
    line->Send(reply);
    line->Send(badSum);
    line->Send(reply, CE_FRAME);  // a character error after its last byte spoils it
    line->Send({0xE5});
    ASSERT_EQ(Receive(*com, 1).bytes, (Bytes{0x07, 0xF5, 'o', 'k'}));
    ASSERT_EQ(Receive(*com, 1).polls, -1);
    com->zavri();
    com->SetTrace(nullptr);
    trace.reset();

    const std::vector<std::string> expected = {
        "port " + line->Name() + ": 19200 Bd, parity none, RTS keyed, time-out 100 ms",
        "channel 1: source 100, station 127",
        "out  SD2 DA=127 SA=100 FC=0x47 F5 text \"I0\" | " + HexBytes(request),
        "drop noise, 2 bytes | 41 42",
        "in   SD2 DA=100 SA=127 FC=0x07 F5 text \"ok\" | " + HexBytes(reply),
        "drop bad check, 12 bytes | " + HexBytes(badSum),
        "err  " + Text(msg::kFrameError),
        "drop line error, 12 bytes | " + HexBytes(reply),
        "in   SC | E5",
    };
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("# kovrin telegram trace, opened "), std::string::npos);
    lines.erase(lines.begin());
    for (std::string& l : lines)
        if (l.rfind("# ", 0) == 0) l.erase(0, 2);
    EXPECT_EQ(lines, expected);
}

// The adapter's latency timer as the driver reports it after the open: shown on the port's
// line, and above 2 ms warned about in the trace and on standard error.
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
        EXPECT_EQ(ports, 1);
        EXPECT_EQ(warnings, c.warns ? 1 : 0);
        EXPECT_EQ(err, c.warns ? warning + "\n" : "");
    }
}

TEST_F(Trace, ChangesOnlyWhileThePortIsClosed) {
    TelegramTrace trace(file, false);
    Open();
    EXPECT_THROW(com->SetTrace(&trace), std::logic_error);
    com->zavri();
    EXPECT_NO_THROW(com->SetTrace(&trace));
    com->SetTrace(nullptr);
}

TEST_F(Trace, AFileThatCannotBeCreatedFailsWithItsName) {
    const std::string bad = "/nonexistent-dir/trace.txt";
    EXPECT_EQ(FailureOf([&] { TelegramTrace t(bad, false); }), "Cannot create file " + bad);
}

}  // namespace
}  // namespace kovrin
