// The station through the real port object, on the in-memory line and on a pseudo-terminal.
#include "station_fixture.h"

namespace kovrin::station::test {
namespace {

TEST_P(StationLine, AnswersTextRequests) {
    Start();
    EXPECT_EQ(Ask("I"), "KOVRIN-SIM 1.0 *");
    EXPECT_EQ(Ask("W7003FC<060705"), "*7003FC");
    EXPECT_EQ(Ask("R7003FC,3"), "060705");
    EXPECT_EQ(Ask("S804012345B5"), "*012345");
    EXPECT_NE(Ask("FORMAT C:").find('?'), std::string::npos);
    EXPECT_EQ(server->Stats().requests, 5u);
}

TEST_P(StationLine, WritesBlocksIntoMemory) {
    Start();
    EXPECT_EQ(AskBlock(BlockPayload(0x12300, {{5, 0x11}, {6, 0x22}, {7, 0x33}})), "*012305");
    EXPECT_EQ(AskBlock(BlockPayload(0x12380, {{0, 0x0A}, {127, 0x0A}})), "*012380");
    std::vector<std::pair<unsigned, std::uint8_t>> full;
    for (unsigned i = 0; i < kWindowSize; ++i) full.emplace_back(i, static_cast<std::uint8_t>(i));
    EXPECT_EQ(AskBlock(BlockPayload(0xFFFF80, full)), "*FFFF80");

    EXPECT_EQ(Ask("R012304,5"), "--112233--");
    EXPECT_EQ(Ask("R012380,2"), "0A--");
    EXPECT_EQ(Ask("R0123FF,1"), "0A");
    EXPECT_EQ(Ask("RFFFFFE,2"), "7E7F");
    EXPECT_EQ(server->Memory().Count(), 3u + 2u + 128u);
}

TEST_P(StationLine, AnswersABadCrcNegatively) {
    Start();
    Bytes block = BlockPayload(0x12300, {{5, 0x11}, {6, 0x22}});
    block.back() ^= 0x40;
    const std::string reply = AskBlock(block);
    EXPECT_NE(reply.find('?'), std::string::npos) << reply;
    EXPECT_EQ(server->Memory().Count(), 0u);
}

TEST_P(StationLine, AnswersTheResetRequest) {
    Start();
    Send(Bytes(std::begin(kResetRequest), std::end(kResetRequest)));
    EXPECT_EQ(Receive(), Bytes{0x08});  // a fixed-length telegram: one payload byte
}

// Replies go from the station's own address to the request's source; telegrams for other
// stations are ignored, broadcasts are answered.
TEST_P(StationLine, AnswersItsOwnAddressAndBroadcast) {
    ServerOptions options;
    options.address = 5;
    Start(options);
    port->otevrikanal(2, 101, 5);  // takes replies from SA 5 only
    port->otevrikanal(3, 102, 6);
    Send(TextPayload("I"), 3);
    EXPECT_EQ(Ask("I", 2), "KOVRIN-SIM 1.0 *");
    EXPECT_EQ(server->Stats().requests, 1u);  // the telegram to station 6 came first
    EXPECT_EQ(Receive(0, 3), std::nullopt);
    EXPECT_EQ(Ask("I", 1), "KOVRIN-SIM 1.0 *");  // channel 1 sends to 127
    EXPECT_EQ(server->Stats().requests, 2u);
}

TEST_P(StationLine, DroppedReplyIsAMissingReply) {
    ServerOptions options;
    options.faults.drop = 1;
    Start(options);
    Send(TextPayload("W000100<AB"));
    ASSERT_TRUE(Eventually([&] { return server->Stats().dropped == 1; }));
    EXPECT_EQ(Receive(30), std::nullopt);
    EXPECT_EQ(server->Memory().Read(0x100), 0xAB);  // the request itself was carried out
    EXPECT_EQ(port->rxStarts(), 0);
}

TEST_P(StationLine, NoiseBeforeAReplyRaisesTheStartCounter) {
    ServerOptions options;
    options.faults.noise = 1;
    Start(options);
    EXPECT_EQ(Ask("I"), "KOVRIN-SIM 1.0 *");
    // The reply's start byte and 1 to 3 stray bytes.  The counter is read once the receiver
    // has handed the reply over, so every byte before it is counted.
    const int starts = port->rxStarts();
    EXPECT_GE(starts, 2);
    EXPECT_LE(starts, 4);
}

TEST_P(StationLine, CorruptReplyIsRejectedByTheReceiver) {
    ServerOptions options;
    options.faults.corrupt = 1;
    Start(options);
    Send(TextPayload("I"));
    ASSERT_TRUE(Eventually([&] { return server->Stats().replies == 1; }));
    EXPECT_EQ(Receive(30), std::nullopt);
    EXPECT_GE(port->rxStarts(), 1);
}

TEST_P(StationLine, DelayedReplyComesLate) {
    ServerOptions options;
    options.faults.delayMs = 600;
    Start(options);
    Send(TextPayload("I"));
    EXPECT_EQ(Receive(10), std::nullopt);  // the station waits 600 ms before it replies
    EXPECT_EQ(Shown(Receive()), "KOVRIN-SIM 1.0 *");
}

TEST_P(StationLine, FaultsRepeatWithTheSeed) {
    // For each of a run of requests: was its reply dropped?  A reply that was not dropped
    // must reach the port object.
    const auto dropPattern = [this](int requests) {
        std::vector<bool> dropped;
        for (int i = 0; i < requests; ++i) {
            const auto before = server->Stats();
            Send(TextPayload("I"));
            EXPECT_TRUE(Eventually([&] {
                const auto now = server->Stats();
                return now.replies + now.dropped == before.replies + before.dropped + 1;
            }));
            const bool lost = server->Stats().dropped > before.dropped;
            if (!lost) {
                EXPECT_NE(Receive(), std::nullopt) << "reply " << i;
            }
            dropped.push_back(lost);
        }
        return dropped;
    };
    ServerOptions options;
    options.faults.drop = 0.5;
    options.faults.seed = 11;
    Start(options);
    const auto first = dropPattern(16);
    TearDown();
    Start(options);
    const auto second = dropPattern(16);
    EXPECT_EQ(first, second);
    EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
}

// At 1200 bit/s a character takes 8.3 ms: the 12-byte request and the 26-byte reply of
// "I" cannot complete in less than their wire time.
TEST_P(StationLine, PacesBothDirectionsAtTheLineSpeed) {
    ServerOptions options;
    options.baud = 1200;
    Start(options);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("I"), "KOVRIN-SIM 1.0 *");
    EXPECT_GE(std::chrono::steady_clock::now() - start, (12 + 26) * 10 * 1s / 1200);
}

TEST_P(StationLine, StopCutsADelayShort) {
    ServerOptions options;
    options.faults.delayMs = 60'000;
    Start(options);
    Send(TextPayload("I"));
    ASSERT_TRUE(Eventually([&] { return server->Stats().requests == 1; }));
    server->Stop();  // returns without waiting out the minute
    EXPECT_EQ(server->Stats().replies, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, StationLine, testing::Values(LineKind::Loop, LineKind::Pty),
                         LineName);

}  // namespace
}  // namespace kovrin::station::test
