// The request -> reply core, without a line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "protocol/block.h"
#include "station/station.h"

namespace kovrin::station {
namespace {

// Feeds request payloads straight into Answer, together with a SparseMemory, and checks both the
// reply and what was stored. TextRequest and BlockRequest put the two header bytes in front of a
// command or a block, and Reply turns the outcome into a string that a test can compare. A test
// that keeps one memory across requests relies on their order, since later reads see earlier
// writes. Tests that must rule out leftovers make a fresh memory for each case.
Bytes TextRequest(std::string_view text) {
    const std::string bytes = "\x47\xF5" + std::string(text);
    return Bytes(bytes.begin(), bytes.end());
}

// The block goes in exactly as given, so the caller supplies its CRC too, low byte first.
Bytes BlockRequest(std::initializer_list<std::uint8_t> block) {
    Bytes p{kFcRequest, kService};
    p.insert(p.end(), block);
    return p;
}

// The reply's text, "<none>" without a reply, "<binary>" for a non-text reply.
std::string Reply(const Bytes& request, SparseMemory& memory) {
    // No reply and a reply that is not text stay distinguishable from an empty text, so a mismatch
    // in a test names what really came back.
    const auto reply = Answer(request, memory);
    if (!reply) return "<none>";
    const auto text = ReplyText(*reply);
    return text ? *text : "<binary>";
}

struct CommandCase {
    const char* request;  // sent with its LF
    const char* reply;
};

TEST(StationCommands, AnswersTheCommandTable) {
    // An unknown command is echoed after "?" and cut to 8 characters, so "hello world" gives
    // "?hello wo". Hex digits may be lower case but the command letter may not. A transfer must
    // end by FFFFFF: one byte written there is accepted, two give "?ADR".
    const CommandCase cases[] = {
        {"I", "KOVRIN-SIM 1.0 *"},
        {"IDENT?", "KOVRIN-SIM 1.0 *"},
        {"W7003FC<060705", "*7003FC"},
        {"w7003FC<06", "?w7003FC<"},
        {"W7003fc<0a0B", "*7003FC"},
        {"W7003FC<0", "?SYN"},
        {"W7003FC<", "?SYN"},
        {"W7003FC>06", "?SYN"},
        {"W7003G0<06", "?SYN"},
        {"WFFFFFF<01", "*FFFFFF"},
        {"WFFFFFF<0102", "?ADR"},
        {"R100000,2", "AABB"},
        {"R0FFFFF,3", "--AABB"},
        {"R100000,0", "?SYN"},
        {"R100000,101", "?SYN"},
        {"R100000,x", "?SYN"},
        {"R10000,2", "?SYN"},
        {"RFFFFFF,2", "?ADR"},
        {"G:1000", "<none>"},
        {"G:", "?SYN"},
        {"G:12345678", "?SYN"},
        {"GO", "?GO"},
        {"S00600004844521B", "ok"},
        {"S5030001FB", "ok"},
        {"S804012345B5", "*012345"},
        {"S9031000EC", "*001000"},
        {"S70500123456FF", "*123456"},
        {"S8040123", "?SYN"},
        {"S3ABCDEF", "?S3ABCDEF"},
        {"S3ABCDEF0", "?S3ABCDEF"},
        {"", "?"},
        {"hello world", "?hello wo"},
    };
    // A fresh memory for each case keeps the writes of one command out of the reads of the next.
    // The two bytes at 0x100000 are what the R cases find; "R0FFFFF,3" starts one byte before them
    // and so shows "--" first.
    for (const auto& c : cases) {
        SparseMemory memory;
        memory.Write(0x100000, std::initializer_list<std::uint8_t>{0xAA, 0xBB});
        EXPECT_EQ(Reply(TextRequest(std::string(c.request) + "\n"), memory), c.reply)
            << "request " << c.request;
    }
}

TEST(StationCommands, WriteThenReadBack) {
    SparseMemory memory;
    EXPECT_EQ(Reply(TextRequest("W7003FC<060705\n"), memory), "*7003FC");
    // The read covers 7003FB to 7003FF while the write filled 7003FC to 7003FE, so one unwritten
    // byte shows as "--" on either side.
    EXPECT_EQ(Reply(TextRequest("R7003FB,5\n"), memory), "--060705--");
    EXPECT_EQ(memory.Count(), 3u);
    const std::string longRead = Reply(TextRequest("R000000,100\n"), memory);
    // 100 is the longest read accepted, and each byte takes two characters whether written or not.
    EXPECT_EQ(longRead.size(), 200u);
}

TEST(StationCommands, LineEndIsLfWithOptionalCr) {
    SparseMemory memory;
    EXPECT_EQ(Reply(TextRequest("I\r\n"), memory), "KOVRIN-SIM 1.0 *");
    EXPECT_EQ(Reply(TextRequest("W000200<01\r\n"), memory), "*000200");
    EXPECT_EQ(Reply(TextRequest("I"), memory), "?LF");
    // One LF is taken off as the line end; the LF left before it belongs to the command and is
    // echoed as a dot.
    EXPECT_EQ(Reply(TextRequest("X\n\n"), memory), "?X.");
}

// After the type byte both blocks carry a 24-bit address, low byte first: 05 23 01 is 0x012305.
// The s-block then has a length and one run of data. The n-block has a 16-byte map, one bit per
// window byte, and data for the set bits alone.
TEST(StationBlocks, WritesTheKnownSBlockAndNBlock) {
    SparseMemory memory;
    // Window 0x12300 with bytes 5..7: s-block with CRC 0x9092.
    EXPECT_EQ(
        Reply(BlockRequest({0x73, 0x05, 0x23, 0x01, 0x03, 0x11, 0x22, 0x33, 0x92, 0x90}), memory),
        "*012305");
    // Window 0x12300 with bytes 2 and 9: n-block with CRC 0x607F, answered with the first
    // present address, not the base.
    Bytes n{kFcRequest, kService, 0x6E, 0x00, 0x23, 0x01, 0x04, 0x02};
    // Map bytes 04 and 02 set bit 2 of the first and bit 1 of the second, which are window bytes 2
    // and 9. Fourteen zero bytes fill the map up to 16.
    n.resize(n.size() + 14, 0x00);
    n.insert(n.end(), {0xAA, 0xBB, 0x7F, 0x60});
    EXPECT_EQ(Reply(n, memory), "*012302");
    // Bytes 5 to 7 survive from the s-block because the n-block leaves addresses with a clear map
    // bit untouched.
    EXPECT_EQ(Reply(TextRequest("R012300,10\n"), memory), "----AA----112233--BB");
    EXPECT_EQ(Reply(TextRequest("R012305,3\n"), memory), "112233");
}

// Blocks made by the loader's own encoder: single runs and scattered windows.
TEST(StationBlocks, AcceptsWindowsFromTheLoadersEncoder) {
    for (unsigned pattern = 0; pattern < 600; ++pattern) {
        std::uint8_t data[kWindowSize];
        std::uint8_t map[16] = {};
        std::fill(std::begin(data), std::end(data), 0xFF);
        const bool run = pattern % 2 == 0;
        for (unsigned i = 0; i < kWindowSize; ++i) {
            // Even patterns give one run from byte 10, of 1 to 49 bytes; odd ones give every fifth
            // byte, starting at a place that shifts with the pattern.
            const bool present =
                run ? (i >= 10 && i < 10 + pattern % 50 + 1) : ((i * 7 + pattern) % 5 == 0);
            if (!present) continue;
            data[i] = static_cast<std::uint8_t>(i * 31 + pattern);
            map[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
        }
        // The encoder writes behind the two header bytes, so the buffer has room for the largest
        // block and is cut to the real size afterwards. Left uncut, its tail would make the block
        // too long.
        Bytes request(2 + kMaxBlock);
        request[0] = kFcRequest;
        request[1] = kService;
        const EncodedBlock block =
            EncodeBlock(0x40000 + 0x80 * pattern, data, map, request.data() + 2);
        request.resize(2 + block.size);

        SparseMemory memory;
        ASSERT_EQ(Reply(request, memory), "*" + Hex(block.first, 6)) << "pattern " << pattern;
        for (unsigned i = 0; i < kWindowSize; ++i) {
            const bool present = (map[i >> 3] >> (i & 7)) & 1;
            const auto got = memory.Read(0x40000 + 0x80 * pattern + i);
            // Absent bytes are checked as well, so the 0xFF filler must not reach the memory.
            ASSERT_EQ(got.has_value(), present) << "pattern " << pattern << " byte " << i;
            if (present) {
                ASSERT_EQ(*got, data[i]);
            }
        }
    }
}

// A block whose CRC bytes happen to be CR LF is a block, not a text line.
TEST(StationBlocks, BlockEndingInCrLfIsStillABlock) {
    Bytes request;
    // Tries data pairs until the CRC is 0x0A0D, which sent low byte first ends the request in CR
    // LF. The CRC covers the 7 bytes from the type to the last data byte, without the header.
    for (unsigned v = 0; v < 0x10000; ++v) {
        request = BlockRequest({0x73, 0x00, 0x01, 0x00, 0x02, static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v), 0, 0});
        const std::uint16_t crc = Crc16(std::span(request).subspan(2, 7));
        if (crc != 0x0A0D) continue;
        request[9] = 0x0D;
        request[10] = 0x0A;
        break;
    }
    // The last byte stays 0 when the search finds nothing, so this catches a failed search.
    ASSERT_EQ(request.back(), 0x0A) << "no two data bytes give the CRC 0x0A0D";
    SparseMemory memory;
    EXPECT_EQ(Reply(request, memory), "*000100");
    EXPECT_EQ(memory.Count(), 2u);
}

TEST(StationBlocks, RefusesBadBlocksWithoutWriting) {
    const Bytes good = BlockRequest({0x73, 0x05, 0x23, 0x01, 0x03, 0x11, 0x22, 0x33, 0x92, 0x90});
    struct Case {
        const char* name;
        Bytes request;
        const char* reply;
    };
    Bytes badCrc = good;
    badCrc.back() ^= 0x01;
    Bytes flippedData = good;
    // Index 8 is the second data byte, 0x22, after two header bytes, the type, three address bytes
    // and the length.
    flippedData[8] ^= 0x80;
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes overlong = good;
    overlong.push_back(0x00);
    const Case cases[] = {
        {"bad CRC", badCrc, "?CRC"},
        {"flipped data byte", flippedData, "?CRC"},
        {"one byte short", truncated, "?BLK"},
        {"one byte long", overlong, "?BLK"},
        // L = 0 with a correct CRC: the length fits, the layout does not.
        {"empty run", BlockRequest({0x73, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}), "?BLK"},
    };
    for (const auto& c : cases) {
        Bytes request = c.request;
        // The CRC is filled in here so that the refusal comes from the zero length and not from a
        // CRC mismatch.
        if (std::string(c.name) == "empty run") {
            const std::uint16_t crc = Crc16(std::span(request).subspan(2, 5));
            request[7] = static_cast<std::uint8_t>(crc);
            request[8] = static_cast<std::uint8_t>(crc >> 8);
        }
        SparseMemory memory;
        EXPECT_EQ(Reply(request, memory), c.reply) << c.name;
        EXPECT_EQ(memory.Count(), 0u) << c.name;
    }
}

TEST(StationReset, AnswersOnlyTheExactResetRequest) {
    SparseMemory memory;
    const Bytes reset(std::begin(kResetRequest), std::end(kResetRequest));
    EXPECT_EQ(Answer(reset, memory), Bytes{0x08});
    Bytes wrong = reset;
    wrong[9] = 0x01;
    EXPECT_EQ(Answer(wrong, memory), std::nullopt);
    // A wrong second header byte means silence, not a "?" reply.
    EXPECT_EQ(Answer(Bytes{0x47, 0x00, 'I', '\n'}, memory), std::nullopt);
}

// Every station answers the FDL status request, as a passive station; nothing else of one
// byte.
TEST(StationStatus, AnswersTheStatusRequestOnly) {
    SparseMemory memory;
    EXPECT_EQ(Classify(Bytes{0x49}).kind, RequestKind::Status);
    EXPECT_EQ(Answer(Bytes{0x49}, memory), Bytes{0x00});
    EXPECT_EQ(Answer(Bytes{0x4A}, memory), std::nullopt);
    // The length counts too: a status request followed by one more byte gets no answer.
    EXPECT_EQ(Answer(Bytes{0x49, 0x00}, memory), std::nullopt);
    EXPECT_EQ(memory.Count(), 0u);
}

}  // namespace
}  // namespace kovrin::station
