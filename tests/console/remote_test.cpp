// kovrin-batch and kovrin-station, the real programs, through a serial device server (ser2net
// serving the station's pseudo-terminal, RFC 2217 and raw) and over a port that goes away
// mid-download and comes back (--wait-port).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "programs.h"
#include "protocol/srecord.h"
#include "support/s_records.h"
#include "support/ser2net.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;
using Memory = std::map<std::uint32_t, std::uint8_t>;

// 64 windows from 0x001000 in records of 32 bytes, 0xFF (the telnet escape) and the
// telegram delimiters among the data.
std::string Image(Memory& memory) {
    std::string text;
    std::uint32_t x = 11;
    for (std::uint32_t address = 0x1000; address < 0x3000; address += 32) {
        std::vector<std::uint8_t> data;
        for (std::uint32_t k = 0; k < 32; ++k) {
            x = x * 1103515245u + 12345u;
            const std::uint8_t special[] = {0xFF, 0x10, 0x68, 0x16, 0xE5};
            const std::uint8_t v = (k % 5 == 0) ? special[(x >> 8) % sizeof special]
                                                : static_cast<std::uint8_t>(x >> 16);
            data.push_back(v);
            memory[address + k] = v;
        }
        text += FormatS2Record(address, data) + "\r\n";
    }
    return text;
}

// A block's reply in the run log, well inside the image: the job is under way.
constexpr const char* kMidway = "Odezva: *001800";

class Remote : public testing::Test {
  protected:
    void SetUp() override {
        if (!Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed (Debian: ser2net)";
        WriteFile(dir_ / "image.s24", Image(image_));
    }
    TempDir dir_;
    Memory image_;
};

// Both modes: the station holds the image.  Over RFC 2217 the line is set at the server: its
// answers (in the trace) are the settings asked for, and the station's pseudo-terminal has
// the speed (the station takes nothing at another one).  Over a raw socket the server's own
// setting holds on its device whatever kovrin-batch's speed.
TEST_F(Remote, DownloadsThroughADeviceServerInBothModes) {
    struct Mode {
        bool rfc2217;
        const char* batchBaud;
        const char* serverSetting;
        const char* note;  // the server's answer in the trace, for RFC 2217
    };
    const Mode modes[] = {
        {true, "19200", "115200n81",
         "rfc2217 server: 19200 Bd, 8 data bits, parity even, 1 stop bit, flow control none"},
        {false, "57600", "19200n81", nullptr},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.rfc2217 ? "rfc2217" : "socket");
        Station station(dir_, {"--baud=19200", "--expect=" + dir_ / "image.s24"});
        ASSERT_FALSE(station.Device().empty());
        Ser2net server(dir_.path().string(), station.Device(), mode.rfc2217, mode.serverSetting);
        ASSERT_TRUE(server.Ready()) << server.Log();
        Process batch(Batch({"--port=" + server.Url(), std::string("--baud=") + mode.batchBaud,
                             "m2", "--trace=" + dir_ / "trace.txt", dir_ / "image.s24"}));
        ASSERT_EQ(batch.Wait(120s), 0) << batch.Out() << batch.Err();
        EXPECT_NE(batch.Out().find("Port: " + server.Url()), std::string::npos) << batch.Out();
        EXPECT_NE(batch.Out().find("=== Dokončeno: "), std::string::npos) << batch.Out();
        ASSERT_EQ(station.Stop(), 0) << station.Err();
        EXPECT_NE(station.Err().find("memory equals"), std::string::npos) << station.Err();
        EXPECT_EQ(station.Err().find("not taken"), std::string::npos) << station.Err();
        const std::string trace = ReadFile(dir_ / "trace.txt");
        if (mode.note)
            EXPECT_NE(trace.find(mode.note), std::string::npos) << trace.substr(0, 600);
        else
            EXPECT_EQ(trace.find("rfc2217 server:"), std::string::npos);
    }
}

// The live list through a device server: the network's round trip is waited for at every
// address, so each station is found in its own address's time, none of them late, and the
// last one is not missed.
TEST_F(Remote, TheLiveListWaitsTheRoundTripAtEveryAddress) {
    Station station(dir_, {"--addr=3,5,126", "--baud=57600"});
    ASSERT_FALSE(station.Device().empty());
    Ser2net server(dir_.path().string(), station.Device(), true, "57600n81");
    ASSERT_TRUE(server.Ready()) << server.Log();
    Process scan(Batch({"--port=" + server.Url(), "--baud=57600", "--scan"}));
    ASSERT_EQ(scan.Wait(120s), 0) << scan.Out() << scan.Err();
    for (const char* address :
         {"  3  passive station", "  5  passive station", "126  passive station"})
        EXPECT_NE(scan.Out().find(address), std::string::npos) << scan.Out();
    EXPECT_EQ(scan.Out().find("(late)"), std::string::npos) << scan.Out();
    EXPECT_NE(scan.Err().find("57600 Bd: 3 stations, "), std::string::npos) << scan.Err();
}

// The server goes away mid-download (killed: its connection drops).  Without --wait-port the
// job fails with the reason; with it, a server started again on the same address takes the
// job on from the block being sent, and the one station holds the whole image.
TEST_F(Remote, ADroppedConnectionFailsWithItsReasonOrIsWaitedFor) {
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "--wait-port" : "no wait");
        Station station(dir_, {"--baud=19200", "--expect=" + dir_ / "image.s24"});
        ASSERT_FALSE(station.Device().empty());
        auto server = std::make_unique<Ser2net>(dir_.path().string(), station.Device(), true);
        ASSERT_TRUE(server->Ready()) << server->Log();
        const int port = server->Port();
        const std::string url = server->Url();
        std::vector<std::string> args = {"--port=" + url, "--baud=19200", dir_ / "image.s24"};
        if (wait) args.insert(args.begin(), "--wait-port=30");
        Process batch(Batch(args));
        ASSERT_TRUE(batch.WaitForOutput(kMidway, 60s)) << batch.Out() << batch.Err();
        server->Kill();
        // A socket closed by the kernel for a killed process ends with FIN, or with RST when
        // it held unread bytes.
        const auto dropped = [&] {
            return batch.Out().find(url + ": connection closed by the server") !=
                       std::string::npos ||
                   batch.Out().find(url + ": Connection reset by peer") != std::string::npos;
        };
        if (!wait) {
            EXPECT_EQ(batch.Wait(120s), 1) << batch.Out() << batch.Err();
            EXPECT_TRUE(dropped()) << batch.Out();
            EXPECT_NE(batch.Err().find("Stanice neodpovídá"), std::string::npos) << batch.Err();
            station.Stop();
            continue;
        }
        ASSERT_TRUE(batch.WaitForOutput("Port vypadl: " + url, 60s)) << batch.Out();
        server = std::make_unique<Ser2net>(dir_.path().string(), station.Device(), true,
                                           "115200n81", port);
        ASSERT_TRUE(server->Ready()) << server->Log();
        ASSERT_EQ(batch.Wait(120s), 0) << batch.Out() << batch.Err();
        EXPECT_TRUE(dropped()) << batch.Out();
        EXPECT_NE(batch.Out().find(", čeká se nejvýše 30 s\n"), std::string::npos) << batch.Out();
        EXPECT_NE(batch.Out().find("Port je zpět: " + url), std::string::npos) << batch.Out();
        ASSERT_EQ(station.Stop(), 0) << station.Err();
        EXPECT_NE(station.Err().find("memory equals"), std::string::npos) << station.Err();
    }
}

// The station's pseudo-terminal goes away mid-download (the station ends, its link goes) and a
// second station makes the same link anew, as an adapter unplugged and plugged in again.
// The first station keeps what it acknowledged and the job goes on where it was, so between
// them the two hold the image: the union of their memories is the image, and where both
// hold an address (the window in flight when the line went, sent again) they agree.
TEST(WaitPort, APseudoTerminalLinkRemovedAndMadeAgain) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    const std::string link = dir / "line";
    auto first = std::make_unique<Station>(
        dir / "first.s24", std::vector<std::string>{"--baud=19200", "--link=" + link});
    ASSERT_FALSE(first->Device().empty());
    Process batch(Batch({"--port=" + link, "--baud=19200", "--wait-port=30", dir / "image.s24"}));
    ASSERT_TRUE(batch.WaitForOutput(kMidway, 60s)) << batch.Out() << batch.Err();
    ASSERT_EQ(first->Stop(), 0) << first->Err();
    ASSERT_TRUE(batch.WaitForOutput("Port vypadl: " + link, 60s)) << batch.Out();
    Station second(dir / "second.s24", {"--baud=19200", "--link=" + link});
    ASSERT_FALSE(second.Device().empty());
    ASSERT_EQ(batch.Wait(120s), 0) << batch.Out() << batch.Err();
    EXPECT_NE(batch.Out().find(link + ": the device hung up"), std::string::npos) << batch.Out();
    EXPECT_NE(batch.Out().find("Port je zpět: " + link), std::string::npos) << batch.Out();
    ASSERT_EQ(second.Stop(), 0) << second.Err();

    const Memory one = ReadS2Bytes(dir / "first.s24");
    const Memory two = ReadS2Bytes(dir / "second.s24");
    EXPECT_FALSE(one.empty());
    EXPECT_FALSE(two.empty());
    Memory both = one;
    for (const auto& [address, value] : two) {
        const auto [at, added] = both.emplace(address, value);
        EXPECT_TRUE(added || at->second == value) << "address " << address;
    }
    EXPECT_EQ(both, image);

    // Without --wait-port the job fails as before, with the reason.
    Station third(dir / "third.s24", {"--baud=19200", "--link=" + link});
    Process plain(Batch({"--port=" + link, "--baud=19200", dir / "image.s24"}));
    ASSERT_TRUE(plain.WaitForOutput(kMidway, 60s)) << plain.Out() << plain.Err();
    ASSERT_EQ(third.Stop(), 0) << third.Err();
    EXPECT_EQ(plain.Wait(120s), 1) << plain.Out() << plain.Err();
    EXPECT_NE(plain.Out().find(link + ": the device hung up"), std::string::npos) << plain.Out();
    EXPECT_EQ(plain.Out().find("Port vypadl"), std::string::npos) << plain.Out();
}

}  // namespace
}  // namespace kovrin::test
