/*
 * Pins the exact wording used to describe a telegram or a dropped run of bytes. Most telegrams are
 * made by the real telegram and block encoders, with helpers that put FC and 0xF5 in front of a
 * text or a block. Raw byte rows cover input that the builder would not produce. Whole strings are
 * compared, so a change of wording needs a change here.
 */
#include "protocol/describe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/block.h"
#include "protocol/telegram.h"

namespace kovrin {
namespace {

using ByteVec = std::vector<std::uint8_t>;

ByteVec Build(std::uint8_t da, std::uint8_t sa, const ByteVec& payload) {
    std::uint8_t out[256] = {};
    // BuildTelegram returns the number of bytes written, which cuts the buffer to the telegram.
    return ByteVec(out, out + BuildTelegram(da, sa, payload, out));
}

ByteVec Text(std::uint8_t fc, const std::string& text, bool lineFeed) {
    ByteVec p = {fc, 0xF5};
    p.insert(p.end(), text.begin(), text.end());
    // The line feed ends the text on the wire, but the description leaves it out of the quotes.
    if (lineFeed) p.push_back(0x0A);
    return p;
}

ByteVec Block(bool contiguous) {
    std::uint8_t data[kWindowSize] = {};
    std::uint8_t map[16] = {};
    for (unsigned i = 4; i < 8; ++i) {
        // Leaving out byte 6 breaks the run 4..7, which turns the s-block of 4 bytes into an
        // n-block of 3. Both start at 0x012304.
        if (!contiguous && i == 6) continue;
        data[i] = static_cast<std::uint8_t>(i);
        map[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
    }
    std::uint8_t out[kMaxBlock];
    const EncodedBlock b = EncodeBlock(0x012300, data, map, out);
    ByteVec p = {0x47, 0xF5};
    p.insert(p.end(), out, out + b.size);
    return p;
}

TEST(DescribeTelegram, NamesFormAddressesAndPayload) {
    ByteVec badCrc = Block(true);
    // The block is damaged before Build computes the telegram's check sum. The telegram is
    // therefore valid and only the CRC-16 inside it is wrong.
    badCrc.back() ^= 1;
    const struct {
        ByteVec telegram;
        std::string text;
    } rows[] = {
        {Build(127, 100, Text(0x47, "I000000", true)),
         "SD2 DA=127 SA=100 FC=0x47 F5 text \"I000000\""},
        {Build(100, 127, Text(0x07, "*0\"\\\x01", false)),
         "SD2 DA=100 SA=127 FC=0x07 F5 text \"*0\\x22\\x5C\\x01\""},
        {Build(127, 100, Block(true)), "SD2 DA=127 SA=100 FC=0x47 F5 s-block 0x012304, 4 bytes"},
        {Build(127, 100, Block(false)), "SD2 DA=127 SA=100 FC=0x47 F5 n-block 0x012304, 3 bytes"},
        {Build(127, 100, badCrc), "SD2 DA=127 SA=100 FC=0x47 F5 s-block, bad CRC-16"},
        {Build(127, 100, {0x63, 0x0C, 0xA4, 0x01, 0xAC, 0x04, 0x45, 0xB9, 0x05, 0x00}),
         "SD2 DA=127 SA=100 FC=0x63 reset request"},
        {Build(100, 3, {0x08}), "SD1 DA=100 SA=3 FC=0x08"},
        {Build(100, 3, {0x12, 0x34, 0x56}), "SD2 DA=100 SA=3 FC=0x12, 3 bytes"},
        {{0xE5}, "SC"},
        {{0x10, 0x03, 0x64, 0x49, 0xB1, 0x16}, "not a telegram"},
    };
    for (const auto& row : rows) EXPECT_EQ(DescribeTelegram(row.telegram), row.text) << row.text;
}

TEST(DescribeTelegram, DroppedBytesSayWhy) {
    ByteVec good = Build(127, 100, Text(0x47, "I0", true));
    ByteVec badSum = good;
    // The check sum is the last byte but one, in front of the end byte.
    badSum[badSum.size() - 2] ^= 1;
    const struct {
        ByteVec bytes;
        std::string why;
    } rows[] = {
        {{0x41}, "noise"},
        {{0x68, 0x05}, "incomplete"},
        {{0x68, 0x05, 0x06, 0x68}, "bad head"},
        {{0x68, 0x02, 0x02, 0x68}, "bad head"},
        {ByteVec(good.begin(), good.end() - 1), "incomplete"},
        {badSum, "bad check"},
        {{0x10, 0x03, 0x64, 0x49, 0xB0, 0x17}, "bad check"},
        {good, "line error"},
    };
    // A wrong end byte counts as "bad check" too, as the 0x17 row shows. A telegram with nothing
    // wrong in its bytes gives "line error", the reason left when the content explains nothing.
    for (const auto& row : rows)
        EXPECT_EQ(DescribeDropped(row.bytes), row.why) << HexBytes(row.bytes);
}

TEST(DescribeTelegram, HexAndCounts) {
    EXPECT_EQ(HexBytes(ByteVec{0x68, 0x0A, 0xFF, 0x00}), "68 0A FF 00");
    // No bytes give an empty string, and the last byte has no blank after it.
    EXPECT_EQ(HexBytes(ByteVec{}), "");
    EXPECT_EQ(ByteCount(1), "1 byte");
    EXPECT_EQ(ByteCount(2), "2 bytes");
}

}  // namespace
}  // namespace kovrin
