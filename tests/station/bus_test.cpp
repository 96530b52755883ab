// A bus of stations on one line, through the real port object: what each station takes and
// answers, and the live list (ScanBus) over it.
#include "engine/busscan.h"
#include "protocol/status.h"
#include "station_fixture.h"

namespace kovrin::station::test {
namespace {

ServerOptions Bus(std::vector<std::uint8_t> live, std::vector<std::uint8_t> dead = {}) {
    ServerOptions options;
    options.address = live.front();
    options.bus = std::move(live);
    options.dead = std::move(dead);
    return options;
}

// Each station takes only what is addressed to it, into its own memory; a dead one takes
// nothing; a broadcast is carried out by every live station and answered by none.
TEST_P(StationLine, EachStationOfABusKeepsItsOwnMemoryAndAnswers) {
    Start(Bus({3, 5}, {9}));
    port->zavrikanal(1);  // it would take every reply (station 127)
    port->otevrikanal(3, kSource, 3);
    port->otevrikanal(5, kSource, 5);
    port->otevrikanal(6, kSource, 9);
    EXPECT_EQ(Ask("W000100<AB", 3), "*000100");
    EXPECT_EQ(Ask("W000100<CD", 5), "*000100");
    Send({kFcStatusRequest}, 5);
    EXPECT_EQ(Receive(500, 5), Bytes{0x00});  // passive station, ok
    Send(TextPayload("W000100<EF"), 6);
    EXPECT_EQ(Receive(30, 6), std::nullopt);
    port->otevrikanal(1, kSource, 127);
    Send(TextPayload("W000200<11"));  // to 127
    EXPECT_EQ(Receive(30), std::nullopt);
    ASSERT_TRUE(Eventually([&] { return server->Memory(5).Count() == 2; }));
    EXPECT_EQ(server->Memory(3).Read(0x100), 0xAB);
    EXPECT_EQ(server->Memory(5).Read(0x100), 0xCD);
    EXPECT_EQ(server->Memory(3).Read(0x200), 0x11);
    EXPECT_EQ(server->Memory(9).Count(), 0u);
    const auto stations = server->Stations();
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[1].address, 5);
    EXPECT_EQ(stations[1].requests, 3u);
    EXPECT_EQ(stations[1].status, 1u);
    EXPECT_TRUE(stations[2].dead);
    EXPECT_EQ(stations[2].requests, 1u);
}

// Replies later than their address's wait still count for their own address (by SA),
// never for the probe that was sent meanwhile.
TEST_P(StationLine, TheLiveListPutsLateRepliesDownToTheirSender) {
    ServerOptions options = Bus({3, 4, 40, 126}, {5});
    options.faults.delayMs = 25;
    Start(options);
    std::atomic<bool> stop{false};
    const ScanReport report = ScanBus(*port, {}, stop);
    std::vector<int> found;
    for (const ScanAnswer& a : report.answers) {
        found.push_back(a.address);
        EXPECT_EQ(DescribeScanAnswer(a), "passive station");
        EXPECT_TRUE(a.late) << a.address;
        EXPECT_GE(a.replyTime, std::chrono::milliseconds(25));
    }
    EXPECT_EQ(found, (std::vector<int>{3, 4, 40, 126}));
    EXPECT_EQ(report.strays, 0);
    EXPECT_EQ(report.noise, 0);
    EXPECT_FALSE(port->channel(0).IsOpen());
    EXPECT_FALSE(port->channel(2).IsOpen());
    EXPECT_TRUE(port->channel(1).IsOpen());
}

TEST(LiveList, DescribesEveryKindOfAnswer) {
    struct Case {
        std::vector<std::uint8_t> payload;
        bool shortAck;
        const char* text;
    };
    const Case cases[] = {
        {{0x00}, false, "passive station"},
        {{0x10}, false, "master not ready"},
        {{0x20}, false, "master ready"},
        {{0x30}, false, "master in the ring"},
        {{0x02}, false, "passive station, response status 2"},
        {{0x49}, false, "not a status answer (FC 0x49, 1 bytes)"},
        {{0x07, 0xF5, 'o', 'k'}, false, "not a status answer (FC 0x07, 4 bytes)"},
        {{0xE5}, true, "short acknowledgement, not a status answer"},
    };
    for (const Case& c : cases) {
        ScanAnswer a;
        a.payload = c.payload;
        a.shortAck = c.shortAck;
        EXPECT_EQ(DescribeScanAnswer(a), c.text);
    }
    // The wait fits the line: 12 characters of 10 bits and 60 bit times at 57600 Bd, a
    // millisecond for the threads, the adapter's allowance.
    ScanSettings s;
    s.adapterAllowance = std::chrono::milliseconds(16);
    EXPECT_EQ(ScanWait(57600, false, s), std::chrono::microseconds(3125 + 1000 + 16000));
    EXPECT_EQ(ScanWait(1500000, true, s), std::chrono::microseconds(128 + 1000 + 16000));
}

}  // namespace
}  // namespace kovrin::station::test
