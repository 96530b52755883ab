// Memory images through the real worker, port object and a scripted far end: blocks, their
// replies and retries, and the pending window going out before requests and at the end of
// a job.
#include <gtest/gtest.h>

#include "engine/messages.h"
#include "engine_fixture.h"

namespace kovrin::test {
namespace {

// Blocks get the reply the function gives for the block's payload; text requests get the
// reply for their text.
FarEnd::Script Station(std::function<Bytes(const Bytes&)> block,
                       std::function<Bytes(const std::string&)> text = {}) {
    return [block, text](const FarEnd::Request& r) -> Bytes {
        if (IsBlock(r.payload)) return block(r.payload);
        return text ? text(RequestText(r.payload)) : TextReply("ok");
    };
}

Bytes Accept(const Bytes&) {
    return TextReply("*ACK012\r\n");
}

std::vector<Bytes> Blocks(const FarEnd& station) {
    std::vector<Bytes> blocks;
    for (const Bytes& p : station.Requests())
        if (IsBlock(p)) blocks.push_back(p);
    return blocks;
}

TEST_F(EngineTest, SBlockAndNBlockAccepted) {
    Script(Station(Accept));
    RunCommand("S20701230511223369");  // a typed record goes out at the end of its job
    WriteFile("n.s24", {"S205012302AA2A", "S205012309BB12"});
    RunFile("n.s24");
    ExpectTranscript("blocks_accepted");
    const auto blocks = Blocks(*station);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0],
              (Bytes{0x47, 0xF5, 0x73, 0x05, 0x23, 0x01, 0x03, 0x11, 0x22, 0x33, 0x92, 0x90}));
    Bytes n{0x47, 0xF5, 0x6E, 0x00, 0x23, 0x01, 0x04, 0x02};
    n.resize(22, 0x00);
    n.insert(n.end(), {0xAA, 0xBB, 0x7F, 0x60});
    EXPECT_EQ(blocks[1], n);
    EXPECT_EQ(worker->response(), "*ACK012");
}

TEST_F(EngineTest, BlockAcceptedAtTheSecondAttempt) {
    Script([](const FarEnd::Request& r) {
        return IsBlock(r.payload) && r.index == 0 ? Bytes{} : TextReply("*ACK012");
    });
    RunCommand("S20701230511223369");
    ExpectTranscript("block_second_attempt");
    EXPECT_EQ(Blocks(*station).size(), 2u);
    EXPECT_TRUE(worker->warning());
    EXPECT_EQ(worker->blocksSent(), 1u);
    EXPECT_EQ(worker->repeats(), 1u);
}

// A job that fails drops its window: the next job sends nothing of it.
TEST_F(EngineTest, SilentStationFailsTheJobAndItsWindowIsDropped) {
    worker->SetWaitPolls(3);  // the nine-attempt timing is covered by the request case
    Script([](const FarEnd::Request&) { return Bytes{}; });
    RunCommand("S20701230511223369");  // the flush at the end of the job fails
    EXPECT_EQ(Blocks(*station).size(), 9u);
    Script(Station(Accept, [](const std::string&) { return TextReply("ok"); }));
    RunCommand("I");
    ExpectTranscript("block_silent_station");
    const auto requests = station->Requests();
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(RequestText(requests[9]), "I");
}

TEST_F(EngineTest, NoiseBeforeABlockReply) {
    Script(Station([](const Bytes&) { return Bytes{0x01, 0x02} + TextReply("*ACK012"); }));
    RunCommand("S20701230511223369");
    ExpectTranscript("block_noise");
}

TEST_F(EngineTest, BlockReplyChecks) {
    // Each job sends the still pending window once and gets the next reply of the list.
    const std::vector<Bytes> replies = {
        TextReply("*23456"),     TextReply("*234567890"),
        TextReply("12345678"),   ShortAck() + TextReply("*ACK012"),  // 0xE5: noise
        TextReply("  \r\n"),     ReplyTelegram({0x07, 0xF5}),
        TextReply("1234*6789 "), TextReply("*234567"),
    };
    Script([replies](const FarEnd::Request& r) {
        return IsBlock(r.payload) && r.index < static_cast<int>(replies.size()) ? replies[r.index]
                                                                                : Bytes{};
    });
    for (std::size_t i = 0; i < replies.size(); ++i) RunCommand("S20701230511223369");
    ExpectTranscript("block_reply_checks");
    EXPECT_EQ(Blocks(*station).size(), replies.size());  // no retry after a wrong reply
    // Accepted or refused, no window outlives its job: the next job sends no block.
    Script(Station(Accept, [](const std::string&) { return TextReply("ok"); }));
    RunCommand("I");
    EXPECT_EQ(worker->failure(), "");
    EXPECT_EQ(Blocks(*station).size(), replies.size());
}

TEST_F(EngineTest, StopBetweenBlockAttempts) {
    Script([this](const FarEnd::Request&) {
        worker->RequestStop();
        return Bytes{};
    });
    worker->SetWaitPolls(3);
    RunCommand("S20701230511223369");
    ExpectTranscript("block_stopped");
}

// The last window of an image goes out before the closing record, and a file without one
// sends it before its ending lines.
TEST_F(EngineTest, LastWindowIsSentBeforeTheEndRecordAndTheEnd) {
    Script(Station(Accept, [](const std::string& text) {
        return TextReply(text.starts_with("S8") ? "*000000" : "ok");
    }));
    WriteFile("image.s24", {"S00600004844521B", "S205012302AA2A", "S2050123804412",
                            "S205012309BB12", "S804000000FB"});
    WriteFile("tail.s24", {"S206000010DEAD5E"});
    RunFile("image.s24");
    RunFile("tail.s24");
    ExpectTranscript("image_end");
    const auto requests = station->Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(RequestText(requests[0]), "S00600004844521B");
    EXPECT_TRUE(IsBlock(requests[1]));  // window 0x12300: byte 2
    EXPECT_TRUE(IsBlock(requests[2]));  // window 0x12380
    EXPECT_TRUE(IsBlock(requests[3]));  // window 0x12300 again: byte 9
    EXPECT_EQ(RequestText(requests[4]), "S804000000FB");
    // Addresses 0x10 and 0x11 reach the station.
    EXPECT_EQ(requests[5], (Bytes{0x47, 0xF5, 0x73, 0x10, 0x00, 0x00, 0x02, 0xDE, 0xAD,
                                  requests[5][9], requests[5][10]}));
}

TEST_F(EngineTest, AnAcceptedWindowIsNotSentAgain) {
    Script(Station(Accept));
    RunCommand("S20701230511223369");
    RunCommand("S205012302AA2A");  // the same 128 addresses: a fresh window with one byte
    RunCommand(";");               // nothing pending: no block
    const auto blocks = Blocks(*station);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1][2], 0x73);
    EXPECT_EQ(blocks[1][3], 0x02);  // start address 0x012302, one byte
    EXPECT_EQ(blocks[1][6], 0x01);
    EXPECT_EQ(blocks[1][7], 0xAA);
}

}  // namespace
}  // namespace kovrin::test
