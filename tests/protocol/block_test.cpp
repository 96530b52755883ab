// Known answers for the window block encoder and its CRC-16.
#include "protocol/block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kovrin {
namespace {

// Holds the encoder's input. A byte counts as present through its map bit alone, so one left at
// the 0xFF fill stays absent. Put returns the window itself, which lets a test chain calls and end
// with Encode.
struct Window {
    std::uint32_t base = 0;
    std::uint8_t data[kWindowSize];
    std::uint8_t map[16] = {};

    explicit Window(std::uint32_t b) : base(b) { std::memset(data, 0xFF, sizeof data); }
    Window& Put(std::size_t i, std::uint8_t v) {
        data[i] = v;
        // Byte i owns bit i & 7 of map[i >> 3]: byte 9 sets bit 1 of map[1], the 0x02 that the
        // n-block answer expects.
        map[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
        return *this;
    }
    std::vector<std::uint8_t> Encode(EncodedBlock* info = nullptr) const {
        std::uint8_t out[kMaxBlock + 8];
        // The buffer has 8 bytes more than the largest block, all 0xCC, so a write past the
        // returned size shows up.
        std::memset(out, 0xCC, sizeof out);
        EncodedBlock b = EncodeBlock(base, data, map, out);
        if (info) *info = b;
        for (std::size_t i = b.size; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0xCC) << "wrote past the block";
        return {out, out + b.size};
    }
};

TEST(Crc16, CheckValueAndChaining) {
    const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16(text), 0x61C6);
    // The second argument carries the CRC of the first 4 bytes into the remaining 5, so the split
    // must not change the result.
    EXPECT_EQ(Crc16(std::span(text).subspan(4), Crc16(std::span(text).first(4))), 0x61C6);
    EXPECT_EQ(Crc16({}), 0);
}

TEST(EncodeBlock, SBlockKnownAnswer) {
    EncodedBlock info;
    // 0x12300 + 5 = 0x12305 goes out low byte first, then the count 3, the data and the CRC
    // 0x9092, also low byte first.
    auto bytes = Window(0x12300).Put(5, 0x11).Put(6, 0x22).Put(7, 0x33).Encode(&info);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x73, 0x05, 0x23, 0x01, 0x03, 0x11, 0x22, 0x33,
                                                0x92, 0x90}));
    EXPECT_TRUE(info.sBlock);
    EXPECT_EQ(info.first, 0x12305u);
}

TEST(EncodeBlock, NBlockKnownAnswer) {
    EncodedBlock info;
    auto bytes = Window(0x12300).Put(2, 0xAA).Put(9, 0xBB).Encode(&info);
    std::vector<std::uint8_t> want{0x6E, 0x00, 0x23, 0x01, 0x04, 0x02};
    // The map takes 16 bytes after the 4-byte head, so the data starts at offset 20.
    want.resize(20, 0x00);
    want.insert(want.end(), {0xAA, 0xBB, 0x7F, 0x60});
    EXPECT_EQ(bytes, want);
    EXPECT_FALSE(info.sBlock);
    EXPECT_EQ(info.first, 0x12302u);  // the first present byte, not the base the block carries
}

TEST(EncodeBlock, FullWindowIsOneSBlock) {
    // This base puts the last window byte at 0xFFFFFF, the highest 24-bit address. The size is 5 +
    // 128 + 2 = 135.
    Window w(0xFFFF80);
    for (std::size_t i = 0; i < kWindowSize; ++i) w.Put(i, static_cast<std::uint8_t>(i * 3));
    auto bytes = w.Encode();
    ASSERT_EQ(bytes.size(), 135u);
    EXPECT_EQ(bytes[0], 0x73);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 0x80);
    for (std::size_t i = 0; i < kWindowSize; ++i)
        EXPECT_EQ(bytes[5 + i], static_cast<std::uint8_t>(i * 3));
    const std::uint16_t crc = Crc16(std::span(bytes).first(133));
    EXPECT_EQ(bytes[133], crc & 0xFF);
    EXPECT_EQ(bytes[134], crc >> 8);
}

TEST(EncodeBlock, FirstAndLastByteOnlyIsAnNBlock) {
    EncodedBlock info;
    auto bytes = Window(0).Put(0, 0x01).Put(127, 0x7F).Encode(&info);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_FALSE(info.sBlock);
    EXPECT_EQ(bytes[4], 0x01);
    // Byte 127 is bit 7 of map[15], at block offset 4 + 15 = 19.
    EXPECT_EQ(bytes[19], 0x80);
    EXPECT_EQ(bytes[20], 0x01);
    EXPECT_EQ(bytes[21], 0x7F);
}

TEST(EncodeBlock, SingleRunAtTheEndAndSingleByte) {
    EncodedBlock info;
    auto tail = Window(0x100).Put(126, 0xA).Put(127, 0xB).Encode(&info);
    EXPECT_TRUE(info.sBlock);
    EXPECT_EQ(tail.size(), 9u);
    // The run starts at 0x100 + 126 = 0x17E.
    EXPECT_EQ(tail[1], 0x7E);
    EXPECT_EQ(tail[2], 0x01);
    auto one = Window(0x100).Put(0, 0x5).Encode(&info);
    EXPECT_TRUE(info.sBlock);
    EXPECT_EQ(one.size(), 8u);
    EXPECT_EQ(one[4], 1);
}

}  // namespace
}  // namespace kovrin
