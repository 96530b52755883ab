// Block decoding: the known blocks, the encoder's own blocks read back, and what is refused.
#include "protocol/blockdecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Status = DecodedBlock::Status;

// The block with its CRC appended, low byte first.
Bytes WithCrc(Bytes block) {
    // The CRC is taken before the first push_back, since its own bytes must not count towards it.
    const std::uint16_t crc = Crc16(block);
    block.push_back(static_cast<std::uint8_t>(crc));
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    return block;
}

TEST(DecodeBlock, KnownBlocks) {
    const Bytes s{0x73, 0x05, 0x23, 0x01, 0x03, 0x11, 0x22, 0x33, 0x92, 0x90};
    const DecodedBlock ds = DecodeBlock(s);
    ASSERT_EQ(ds.status, Status::Ok);
    EXPECT_TRUE(ds.sBlock);
    EXPECT_EQ(ds.first, 0x12305u);
    // An s-block carries the address of its first data byte, so address and first agree. An
    // n-block carries the window base, and first has to be worked out from the lowest set map bit.
    EXPECT_EQ(ds.address, 0x12305u);
    EXPECT_EQ(Bytes(ds.data.begin(), ds.data.end()), (Bytes{0x11, 0x22, 0x33}));
    // A contiguous run needs no map, so callers must not look up bits in the map of an s-block.
    EXPECT_TRUE(ds.presentMap.empty());

    Bytes n{0x6E, 0x00, 0x23, 0x01, 0x04, 0x02};
    n.resize(20, 0x00);
    n.insert(n.end(), {0xAA, 0xBB, 0x7F, 0x60});
    const DecodedBlock dn = DecodeBlock(n);
    ASSERT_EQ(dn.status, Status::Ok);
    EXPECT_FALSE(dn.sBlock);
    EXPECT_EQ(dn.first, 0x12302u);  // the first present byte
    EXPECT_EQ(dn.address, 0x12300u);
    EXPECT_EQ(dn.count, 2u);
    EXPECT_EQ(Bytes(dn.data.begin(), dn.data.end()), (Bytes{0xAA, 0xBB}));
    ASSERT_EQ(dn.presentMap.size(), 16u);
    EXPECT_TRUE(MapBit(dn.presentMap, 2));
    EXPECT_TRUE(MapBit(dn.presentMap, 9));
    EXPECT_FALSE(MapBit(dn.presentMap, 3));
}

TEST(DecodeBlock, ReadsBackTheEncodersBlocks) {
    // Every pattern: bit k of the pattern fills window bytes 16k..16k+15 on even k, byte
    // 16k + 3 alone on odd k.
    for (unsigned pattern = 1; pattern < 256; pattern += 7) {
        std::uint8_t data[kWindowSize];
        std::uint8_t map[16] = {};
        std::memset(data, 0xFF, sizeof data);
        std::size_t present = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if (!(pattern >> k & 1)) continue;
            for (unsigned i = 16 * k; i < 16 * k + 16; ++i) {
                if (k % 2 == 1 && i != 16 * k + 3) continue;
                data[i] = static_cast<std::uint8_t>(i * 5);
                map[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
                ++present;
            }
        }
        std::uint8_t out[kMaxBlock];
        const EncodedBlock block = EncodeBlock(0x40000, data, map, out);
        // The span ends at the encoded size, because surplus bytes make a body NotBlock even when
        // the block in front is good.
        const DecodedBlock d = DecodeBlock(std::span<const std::uint8_t>(out, block.size));
        SCOPED_TRACE(pattern);
        ASSERT_EQ(d.status, Status::Ok);
        EXPECT_EQ(d.sBlock, block.sBlock);
        EXPECT_EQ(d.first, block.first);
        EXPECT_EQ(d.count, present);
    }
}

TEST(DecodeBlock, RefusedBodies) {
    const Bytes good{0x73, 0x05, 0x23, 0x01, 0x03, 0x11, 0x22, 0x33, 0x92, 0x90};
    Bytes badCrc = good;
    // This flips one bit in the high CRC byte, 0x90 to 0x91, and leaves the length right.
    badCrc.back() ^= 1;
    Bytes longer = good;
    // Count 3 calls for 5 + 3 + 2 = 10 bytes, and this makes 11.
    longer.push_back(0x0A);
    Bytes emptyMap{0x6E, 0x00, 0x01, 0x00};
    emptyMap.resize(20, 0x00);
    struct Row {
        const char* what;
        Bytes body;
        Status status;
    };
    // The BadLayout rows get a matching CRC from WithCrc, so that only the layout is left to
    // refuse. The run past 24 bits has two bytes from 0xFFFFFF, and the second would lie at
    // 0x1000000. The map without a set bit is full length, so it does not fail as a short head.
    const Row rows[] = {
        {"empty", {}, Status::NotBlock},
        {"text", {'W', '1', '2', 0x0A}, Status::NotBlock},
        {"s-block one byte long", longer, Status::NotBlock},
        {"n-block head cut short", {0x6E, 0x00, 0x01, 0x00, 0x01}, Status::NotBlock},
        {"CRC off by one bit", badCrc, Status::BadCrc},
        {"empty run", WithCrc({0x73, 0x00, 0x01, 0x00, 0x00}), Status::BadLayout},
        {"run past 24 bits", WithCrc({0x73, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x02}),
         Status::BadLayout},
        {"n-block without a present byte", WithCrc(emptyMap), Status::BadLayout},
    };
    for (const Row& r : rows) EXPECT_EQ(DecodeBlock(r.body).status, r.status) << r.what;
}

}  // namespace
}  // namespace kovrin
