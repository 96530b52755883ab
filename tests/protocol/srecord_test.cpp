// S2 records as text: what a line gives, and how a bad line is refused.
#include "protocol/srecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "protocol/messages.h"

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The parser's refusal text for the line, or an empty string when it accepts it.
std::string FailureOf(const std::string& line) {
    try {
        ParseS2Record(line);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(S2Record, AcceptedRecords) {
    struct Row {
        const char* line;
        std::uint32_t address;
        Bytes data;
    };
    // The count covers three address bytes, the data and the checksum, so count 7 leaves 3 data
    // bytes. The checksum is the complement of the low byte of the sum: 04 + 12 + 34 + 56 = 0xA0
    // gives 0x5F.
    const Row rows[] = {
        {"S20701230511223369", 0x12305, {0x11, 0x22, 0x33}},
        {"S207fffffd010203f7", 0xFFFFFD, {1, 2, 3}},  // lower-case digits
        {"S205FFFFFFAB52", 0xFFFFFF, {0xAB}},         // the last address a block can carry
        {"S2041234565F", 0x123456, {}},               // count 4: no data
        {"S206000010DEAD5E", 0x10, {0xDE, 0xAD}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        const S2Record record = ParseS2Record(r.line);
        EXPECT_EQ(record.address, r.address);
        EXPECT_EQ(Bytes(record.bytes().begin(), record.bytes().end()), r.data);
    }
}

TEST(S2Record, LongestRecord) {
    // Count 0xFF: 251 data bytes, all 0x00, address 0.
    std::string line = "S2FF000000" + std::string(2 * kMaxS2Data, '0');
    line += "00";  // 0xFF + 0x00 ... = 0xFF
    const S2Record record = ParseS2Record(line);
    EXPECT_EQ(record.count, kMaxS2Data);
}

TEST(S2Record, RejectedRecords) {
    const auto bad = [](const char* line) { return std::string(msg::kBadLine) + line; };
    struct Row {
        const char* line;
        std::string failure;
    };
    // Two kinds of refusal: a line of the wrong shape, sum or range is quoted whole, while a field
    // that is no hexadecimal number is quoted alone with 0x before it. When count and address are
    // both unreadable, the address is the one named. The row past 0xFFFFFF has a correct checksum,
    // so only its last address, 0x1000000, refuses it.
    const Row rows[] = {
        {"S20701230511223368", bad("S20701230511223368")},    // checksum
        {"S20701230511223369 ", bad("S20701230511223369 ")},  // trailing blank
        {" S20701230511223369", bad(" S20701230511223369")},  // leading blank
        {"S2070123051122336", bad("S2070123051122336")},      // one character short
        {"S20501230511223369", bad("S20501230511223369")},    // count disagrees
        {"S2070123051", bad("S2070123051")},                  // shorter than 12
        {"S10701230511223369", bad("S10701230511223369")},    // not S2
        {"s20701230511223369", bad("s20701230511223369")},    // lower-case mark
        {"S207FFFFFE010203F6", bad("S207FFFFFE010203F6")},    // runs past 0xFFFFFF
        {"S2070123G511223369", "'0x0123G5' is not a valid integer value"},
        {"S2Z701230511223369", "'0xZ7' is not a valid integer value"},  // address first
        {"S2Z70123G511223369", "'0x0123G5' is not a valid integer value"},
        {"S2070123051122336X", "'0x6X' is not a valid integer value"},
    };
    for (const Row& r : rows) EXPECT_EQ(FailureOf(r.line), r.failure) << r.line;
}

TEST(S2Record, FormatKnownAnswersAndRoundTrip) {
    struct Row {
        std::uint32_t address;
        Bytes data;
        const char* line;
    };
    // Formatting writes upper-case digits, so only upper-case lines can be compared both ways.
    const Row rows[] = {
        {0x12305, {0x11, 0x22, 0x33}, "S20701230511223369"},
        {0xFFFFFF, {0xAB}, "S205FFFFFFAB52"},
        {0x123456, {}, "S2041234565F"},
        {0x10, {0xDE, 0xAD}, "S206000010DEAD5E"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FormatS2Record(r.address, r.data), r.line);
        const S2Record back = ParseS2Record(r.line);
        EXPECT_EQ(back.address, r.address);
        EXPECT_EQ(Bytes(back.bytes().begin(), back.bytes().end()), r.data);
    }
    const Bytes longest(kMaxS2Data, 0x5A);
    // The longest data must survive both directions; the address is chosen so that the block ends
    // well below 0xFFFFFF.
    const S2Record back = ParseS2Record(FormatS2Record(0xABCDEF - kMaxS2Data, longest));
    EXPECT_EQ(Bytes(back.bytes().begin(), back.bytes().end()), longest);
}

}  // namespace
}  // namespace kovrin
