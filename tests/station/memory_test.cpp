// The sparse 24-bit memory.
#include "station/memory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kovrin::station {
namespace {

// Addresses run from 0 to 0xFFFFFF, and pages are 0x1000 bytes long. The writes on both sides of
// 0x001000 catch a page index or offset that is wrong by one.
TEST(SparseMemory, WritesReadsAndCountsPresentBytes) {
    SparseMemory m;
    EXPECT_EQ(m.Read(0), std::nullopt);
    m.Write(0x000FFF, 0x11);  // last byte of a page
    m.Write(0x001000, 0x22);  // first byte of the next
    m.Write(0xFFFFFF, 0x33);
    m.Write(0x001000, 0x44);  // overwrite: still one byte
    EXPECT_EQ(m.Count(), 3u);
    EXPECT_EQ(m.Read(0x000FFF), 0x11);
    EXPECT_EQ(m.Read(0x001000), 0x44);
    EXPECT_EQ(m.Read(0xFFFFFF), 0x33);
    EXPECT_EQ(m.Read(0x001001), std::nullopt);
    // One past the last address: reading there gives nullopt, the same as an absent byte, while
    // writing there throws.
    EXPECT_EQ(m.Read(0x1000000), std::nullopt);
    EXPECT_THROW(m.Write(0x1000000, 0), std::out_of_range);
    const std::uint8_t two[] = {1, 2};
    // The first of the two bytes would still fit at 0xFFFFFF, the second would land on 0x1000000,
    // so the call as a whole must throw.
    EXPECT_THROW(m.Write(0xFFFFFF, two), std::out_of_range);
    EXPECT_EQ(m.Count(), 3u);
}

TEST(SparseMemory, NextPresentSkipsGapsAndPages) {
    SparseMemory m;
    EXPECT_EQ(m.NextPresent(0), std::nullopt);
    m.Write(0x000005, 1);
    m.Write(0x7FF000, 2);
    m.Write(0xFFFFFF, 3);
    EXPECT_EQ(m.NextPresent(0), 0x000005u);
    // The search includes its start address: from 5 it finds 5, from 6 it has to cross the gap to
    // 0x7FF000.
    EXPECT_EQ(m.NextPresent(5), 0x000005u);
    EXPECT_EQ(m.NextPresent(6), 0x7FF000u);
    EXPECT_EQ(m.NextPresent(0x7FF001), 0xFFFFFFu);
    EXPECT_EQ(m.NextPresent(0x1000000), std::nullopt);
}

TEST(SparseMemory, ComparesAndCopiesByContent) {
    SparseMemory a, b;
    a.Write(0x10, 1);
    a.Write(0x20000, 2);
    b.Write(0x20000, 2);
    EXPECT_NE(a, b);
    b.Write(0x10, 9);
    EXPECT_NE(a, b);
    EXPECT_EQ(Differences(a, b, 10), std::vector<std::uint32_t>{0x10});
    b.Write(0x10, 1);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(Differences(a, b, 10).empty());

    b.Write(0x30, 7);  // present in b only
    a.Write(0x40, 7);  // present in a only
    // Differences come in address order whichever side holds the byte, and a byte present on one
    // side only counts as a difference.
    EXPECT_EQ(Differences(a, b, 10), (std::vector<std::uint32_t>{0x30, 0x40}));
    // The third argument caps the list, which keeps the lowest addresses.
    EXPECT_EQ(Differences(a, b, 1), std::vector<std::uint32_t>{0x30});

    SparseMemory copy = a;
    EXPECT_EQ(copy, a);
    copy.Write(0x40, 8);
    // The copy has pages of its own, so changing it leaves the source at 7.
    EXPECT_EQ(a.Read(0x40), 7);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0u);
    EXPECT_EQ(copy, SparseMemory{});
}

// A full 16 MiB image fits (pages on demand cover the whole space).
TEST(SparseMemory, HoldsTheWholeAddressSpace) {
    SparseMemory m;
    // Each byte holds the low eight bits of its address, which is why 0xABCDEF reads back as 0xEF
    // below.
    for (std::uint32_t a = 0; a < kAddressSpace; ++a) m.Write(a, static_cast<std::uint8_t>(a));
    EXPECT_EQ(m.Count(), kAddressSpace);
    EXPECT_EQ(m.Read(0xABCDEF), 0xEF);
}

}  // namespace
}  // namespace kovrin::station
