// Intel HEX records and images, and raw images' load addresses: what a line gives, where
// an image's bytes go, and how a bad line is refused.
#include "protocol/intelhex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "platform/exception.h"
#include "protocol/messages.h"
#include "protocol/rawimage.h"
#include "support/intel_hex.h"

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::HexData;
using test::HexLinear;
using test::HexRecord;
using test::HexSegment;

// Runs f and hands back the text of the Exception it throws, or an empty string when it returns
// normally. So an expected "" means that nothing was refused. Only kovrin's Exception is caught:
// any other type escapes and fails the test.
template <typename F>
std::string FailureOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// The refusal text expected for a malformed line: the fixed prefix, then the line exactly as
// given, blanks included.
std::string Bad(const std::string& line) {
    return std::string(msg::kBadLine) + line;
}

TEST(IntelHexRecord, AcceptedRecords) {
    struct Row {
        std::string line;
        std::uint8_t type;
        std::uint16_t offset;
        Bytes data;
    };
    // The checksum brings the sum of all bytes to a multiple of 256. For :0300300002337A1E the
    // bytes 03 00 30 00 02 33 7A sum to 0xE2, and 0x100 - 0xE2 = 0x1E.
    const Row rows[] = {
        // Known answers, as assemblers write them.
        {":0B0010006164647265737320676170A7", 0x00, 0x0010,
         Bytes{'a', 'd', 'd', 'r', 'e', 's', 's', ' ', 'g', 'a', 'p'}},
        {":00000001FF", 0x01, 0, {}},
        {":020000021200EA", 0x02, 0, {0x12, 0x00}},
        {":0400000300003800C1", 0x03, 0, {0x00, 0x00, 0x38, 0x00}},
        {":02000004FFFFFC", 0x04, 0, {0xFF, 0xFF}},
        {":04000005000000CD2A", 0x05, 0, {0x00, 0x00, 0x00, 0xCD}},
        {":0300300002337a1e", 0x00, 0x0030, {0x02, 0x33, 0x7A}},  // lower-case digits
        {":00FFFF0002", 0x00, 0xFFFF, {}},                        // a data record without data
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // An assertion, not an expectation: a line wrongly refused ends the test here, before the
        // parser can throw on it.
        ASSERT_TRUE(IsIntelHexRecord(r.line));
        const IntelHexRecord record = ParseIntelHexRecord(r.line);
        EXPECT_EQ(record.type, r.type);
        EXPECT_EQ(record.offset, r.offset);
        EXPECT_EQ(Bytes(record.bytes().begin(), record.bytes().end()), r.data);
    }
    // 255 is the largest count the one-byte count field can state, so this is the longest data
    // record there is.
    const IntelHexRecord longest = ParseIntelHexRecord(HexData(0x1234, Bytes(255, 0xA5)));
    EXPECT_EQ(longest.count, 255u);
}

TEST(IntelHexRecord, RejectedRecords) {
    const std::string good = ":0300300002337A1E";
    // The rows for a wrong type or a wrong data length carry a correct checksum, so that only the
    // rule named beside them can refuse them: in :0100000212EB, 01 + 02 + 12 = 0x15 and 0x100 -
    // 0x15 = 0xEB. The row ending in +E guards against number conversions that take a sign as part
    // of the number.
    const std::string rows[] = {
        "",
        ":",
        ":00000001F",           // one digit short of the shortest
        "0300300002337A1E",     // no colon
        " :0300300002337A1E",   // something before it
        good + " ",             // or after it
        ":0300300002337A1E00",  // longer than its count
        ":0400300002337A1E",    // count and length disagree
        ":0300300002337A1F",    // checksum
        ":03003000G2337A1E",    // no hexadecimal digit
        ":0300300002337A+E",    // in the checksum
        ":00000006FA",          // no such type
        ":0100000100FE",        // an end record with data
        ":0100000212EB",        // an extended address needs two bytes
        ":03000004000100F8",    // three bytes
        ":020000030000FB",      // a start address needs four bytes
        ":020000050000F9",
        "S20701230511223369",  // an S-record
    };
    for (const std::string& line : rows) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(IsIntelHexRecord(line));
        // The test for a record and the parser must agree on every row, and the message must
        // repeat the whole line.
        EXPECT_EQ(FailureOf([&] { ParseIntelHexRecord(line); }), Bad(line));
    }
}

// What an image's lines place where: (address, bytes) per piece, in order.
struct Placed {
    std::uint32_t address;
    Bytes bytes;
    bool operator==(const Placed&) const = default;
};
// Feeds all lines to one image, because an extended address holds for the lines that follow it.
// Finish comes last, since only then is it known that no end record came. A refusal from Take or
// Finish passes through to the caller.
std::vector<Placed> Load(const std::vector<std::string>& lines) {
    IntelHexImage image;
    std::vector<Placed> out;
    // One line may give no piece, as an address record does, or two, when its data wrap within a
    // segment.
    for (const std::string& line : lines)
        for (const IntelHexImage::Piece& p : image.Take(line))
            out.push_back({p.address, Bytes(p.bytes.begin(), p.bytes.end())});
    image.Finish();
    return out;
}

TEST(IntelHexImage, ExtendedAddressesPlaceTheData) {
    const Bytes d = {1, 2, 3, 4};
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        std::vector<Placed> placed;
    };
    // Linear 0x0012 gives 0x120000, and with offset 0xFFFE the data start at 0x12FFFE and run on
    // across the 64 KiB boundary to 0x130001. Segment 0x1000 gives 0x10000: there offset 0xFFFE
    // holds two bytes at 0x1FFFE, and the offset then returns to 0, so the other two go to
    // 0x10000. After a linear record the same offset no longer wraps, although a segment record
    // came earlier.
    const Row rows[] = {
        {"no extended address: the offset alone",
         {HexData(0x1230, d), test::kHexEnd},
         {{0x1230, d}}},
        {"linear: value x 65536, no wrap at 64 KiB",
         {HexLinear(0x0012), HexData(0xFFFE, d), test::kHexEnd},
         {{0x12FFFE, d}}},
        {"segment: value x 16",
         {HexSegment(0x1000), HexData(0x0010, d), test::kHexEnd},
         {{0x10010, d}}},
        {"segment: the offset wraps within the segment",
         {HexSegment(0x1000), HexData(0xFFFE, d), test::kHexEnd},
         {{0x1FFFE, {1, 2}}, {0x10000, {3, 4}}}},
        {"the last extended address wins",
         {HexSegment(0x1000), HexLinear(0x0002), HexData(0xFFFE, d), test::kHexEnd},
         {{0x2FFFE, d}}},
        {"start addresses place nothing; empty lines are passed over",
         {HexRecord(0x05, 0, {0, 1, 2, 3}), "", HexRecord(0x03, 0, {0, 0, 0x38, 0}), HexData(0, d),
          test::kHexEnd, "", ""},
         {{0, d}}},
        {"up to the last address a block carries",
         {HexLinear(0x00FF), HexData(0xFFFC, d), test::kHexEnd},
         {{0xFFFFFC, d}}},
    };
    for (const Row& r : rows) EXPECT_EQ(Load(r.lines), r.placed) << r.what;
}

TEST(IntelHexImage, RefusedImages) {
    const Bytes d = {1, 2, 3, 4};
    const std::string beyond(msg::kBeyond24Bits);
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        std::string failure;
    };
    // The range in the message names the first and the last address, both included: four bytes
    // from 0xFFFFFD end at 0x1000000, one too far. The single byte at 0xFFFFFFFF checks that the
    // end is not computed as one past the last byte, which would wrap to 0 in 32 bits. An extended
    // address beyond 24 bits is reported with the range of the data placed there.
    const Row rows[] = {
        {"data past 0xFFFFFF",
         {HexLinear(0x00FF), HexData(0xFFFD, d)},
         beyond + "FFFFFD..0x1000000"},
        {"an extended address beyond 24 bits",
         {HexLinear(0x0100), HexData(0, d)},
         beyond + "1000000..0x1000003"},
        {"the top of the 32-bit space",
         {HexLinear(0xFFFF), HexData(0xFFFF, {7})},
         beyond + "FFFFFFFF..0xFFFFFFFF"},
        {"a line after the end record",
         {HexData(0, d), test::kHexEnd, HexData(4, d)},
         Bad(HexData(4, d))},
        {"a second end record", {test::kHexEnd, test::kHexEnd}, Bad(test::kHexEnd)},
        {"no end record", {HexData(0, d)}, std::string(msg::kNoEndRecord)},
        {"a bad record", {HexData(0, d), ":0300300002337A1F"}, Bad(":0300300002337A1F")},
    };
    for (const Row& r : rows) EXPECT_EQ(FailureOf([&] { Load(r.lines); }), r.failure) << r.what;
}

TEST(RawImage, LoadAddressesAndRange) {
    struct Row {
        const char* text;
        std::optional<std::uint32_t> address;
    };
    // The 0x mark alone selects hexadecimal; leading zeros neither make a number octal nor count
    // against its length, so the row of zeros ending in 16 is sixteen. The whole text must be
    // digits: signs, blanks and exponents are refused. The row of twenty nines exceeds even 64
    // bits, so an overflow must not wrap into a valid address.
    const Row rows[] = {
        {"0x010000", 0x010000},
        {"0X00ffFF", 0xFFFF},
        {"65536", 0x10000},
        {"0", 0},
        {"0xFFFFFF", 0xFFFFFF},
        {"000000000000000016", 16},
        {"0x1000000", {}},
        {"16777216", {}},
        {"0x", {}},
        {"", {}},
        {"-1", {}},
        {"0x10 ", {}},
        {"1e3", {}},
        {"0xG", {}},
        {"99999999999999999999", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseImageAddress(r.text), r.address) << r.text;

    // 0x100 bytes from 0xFFFF00 end exactly at 0xFFFFFF. An empty range has no last address and so
    // passes even at 0x1000000.
    EXPECT_EQ(FailureOf([] { CheckImageRange(0xFFFF00, 0x100); }), "");
    EXPECT_EQ(FailureOf([] { CheckImageRange(0x1000000, 0); }), "");
    EXPECT_EQ(FailureOf([] { CheckImageRange(0xFFFF00, 0x101); }),
              std::string(msg::kBeyond24Bits) + "FFFF00..0x1000000");
}

}  // namespace
}  // namespace kovrin
