/*
 * Checks a decoder that turns a tty stream with PARMRK escapes back into plain data and Win32
 * error bits. Feed runs one decoder over a list of chunks, joins the output and lets the error
 * bits gather in a single Result, so the tests compare only the final state. One test is a table
 * of escape sequences, whole and cut between reads; the other moves a single cut through a stream
 * that holds all 256 byte values.
 */
#include "platform/parmrk.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Result {
    Bytes data;
    DWORD errors = 0;
};

// Feeds the chunks one read at a time, as they might come from the tty.
Result Feed(const std::vector<Bytes>& chunks, bool parityChecked) {
    // One decoder must serve all the chunks, because an escape can end in a later read: {FF}, {00,
    // 42} has to give the single byte 42 with an error bit.
    ParmrkDecoder decoder;
    decoder.SetParityChecked(parityChecked);
    Result r;
    for (const auto& chunk : chunks) {
        Bytes out(chunk.size());
        // The same errors variable goes into each call, so a bit found in one chunk has to survive
        // the next: in "break split" the third chunk completes the break and the fourth brings
        // only data.
        std::size_t n = decoder.Decode(chunk.data(), chunk.size(), out.data(), r.errors);
        EXPECT_LE(n, chunk.size());
        r.data.insert(r.data.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return r;
}

TEST(ParmrkDecoder, UnescapesMarksWholeAndSplitAcrossReads) {
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        bool parity;
        Bytes data;
        DWORD errors;
    };
    const Case cases[] = {
        {"plain bytes",
         {{0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFE}},
         false,
         {0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFE},
         0},
        {"doubled FF", {{0x10, 0xFF, 0xFF, 0x16}}, false, {0x10, 0xFF, 0x16}, 0},
        {"doubled FF split", {{0x10, 0xFF}, {0xFF, 0x16}}, false, {0x10, 0xFF, 0x16}, 0},
        {"FF FF FF FF", {{0xFF}, {0xFF, 0xFF}, {0xFF}}, false, {0xFF, 0xFF}, 0},
        {"parity error", {{0x41, 0xFF, 0x00, 0x42, 0x43}}, true, {0x41, 0x42, 0x43}, CE_RXPARITY},
        {"faulty FF byte", {{0xFF, 0x00, 0xFF}}, true, {0xFF}, CE_RXPARITY},
        {"fault without parity", {{0xFF, 0x00, 0x42}}, false, {0x42}, CE_FRAME},
        {"fault split 1+2", {{0xFF}, {0x00, 0x42}}, true, {0x42}, CE_RXPARITY},
        {"fault split 2+1", {{0x41, 0xFF, 0x00}, {0x42}}, true, {0x41, 0x42}, CE_RXPARITY},
        {"break", {{0x41, 0xFF, 0x00, 0x00, 0x42}}, true, {0x41, 0x42}, CE_BREAK},
        {"break split", {{0xFF}, {0x00}, {0x00}, {0x42}}, false, {0x42}, CE_BREAK},
        {"break then fault",
         {{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x55}},
         false,
         {0x55},
         CE_BREAK | CE_FRAME},
        {"marked zero vs FF 00 data", {{0xFF, 0xFF, 0x00}}, false, {0xFF, 0x00}, 0},
    };
    for (const auto& c : cases) {
        Result r = Feed(c.chunks, c.parity);
        EXPECT_EQ(r.data, c.data) << c.what;
        EXPECT_EQ(r.errors, c.errors) << c.what;
    }
}

TEST(ParmrkDecoder, EveryByteValueSurvivesAtEverySplit) {
    Bytes raw, expected;
    for (int b = 0; b < 256; ++b) {
        expected.push_back(static_cast<std::uint8_t>(b));
        raw.push_back(static_cast<std::uint8_t>(b));
        if (b == 0xFF) raw.push_back(0xFF);
    }
    raw.insert(raw.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    expected.insert(expected.end(), {0xFF, 0xFF});
    // The raw stream has 256 + 1 + 4 = 261 bytes. Including both ends makes the first or the
    // second chunk empty, so a zero-length read is covered too.
    for (std::size_t split = 0; split <= raw.size(); ++split) {
        Bytes a(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(split));
        Bytes b(raw.begin() + static_cast<std::ptrdiff_t>(split), raw.end());
        Result r = Feed({a, b}, false);
        ASSERT_EQ(r.data, expected) << "split at " << split;
        ASSERT_EQ(r.errors, 0u);
    }
}

}  // namespace
}  // namespace kovrin
