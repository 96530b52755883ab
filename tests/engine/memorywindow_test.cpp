// The memory window on its own: bytes placed, and the windows it hands its send function.
#include "engine/memorywindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kovrin {
namespace {

struct Sent {
    std::uint32_t base;
    std::array<std::uint8_t, kWindowSize> data;
    std::array<std::uint8_t, 16> present;

    bool Present(int i) const { return (present[i >> 3] >> (i & 7)) & 1; }
    int PresentCount() const {
        int n = 0;
        for (int i = 0; i < 128; ++i) n += Present(i);
        return n;
    }
};

class MemoryWindowTest : public testing::Test {
  protected:
    void Place(std::uint32_t address, std::vector<std::uint8_t> bytes) {
        window.Place(address, bytes);
    }

    std::vector<Sent> sent;
    bool refuse = false;  // the send fails, as a station that does not answer
    MemoryWindow window{[this](const MemoryWindow::View& view) {
        if (refuse) throw std::runtime_error("refused");
        Sent s{view.base, {}, {}};
        std::copy(std::begin(view.data), std::end(view.data), s.data.begin());
        std::copy(std::begin(view.present), std::end(view.present), s.present.begin());
        sent.push_back(s);
    }};
};

TEST_F(MemoryWindowTest, BytesWaitInTheirWindowUntilFlush) {
    Place(0x12305, {0x11, 0x22, 0x33});
    EXPECT_TRUE(sent.empty());
    window.Flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].base, 0x12300u);
    EXPECT_EQ(sent[0].present[0], 0xE0);
    EXPECT_EQ(sent[0].PresentCount(), 3);
    EXPECT_EQ(sent[0].data[5], 0x11);
    EXPECT_EQ(sent[0].data[6], 0x22);
    EXPECT_EQ(sent[0].data[7], 0x33);
    EXPECT_EQ(sent[0].data[8], 0xFF);  // absent bytes hold 0xFF
    window.Flush();                    // nothing pending any more
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(MemoryWindowTest, AByteWrittenTwiceGoesOnceWithItsLaterValue) {
    Place(0xFFFFFD, {1, 2, 3});
    Place(0xFFFFFF, {0xAB});  // the very last address still fits 24 bits
    Place(0x123456, {});      // no bytes: nothing changes
    window.Flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].base, 0xFFFF80u);
    EXPECT_EQ(sent[0].data[0x7D], 1);
    EXPECT_EQ(sent[0].data[0x7F], 0xAB);
    EXPECT_EQ(sent[0].PresentCount(), 3);
}

TEST_F(MemoryWindowTest, WindowZeroIsSentLikeAnyOther) {
    Place(0x10, {0xDE, 0xAD});
    window.Flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].base, 0u);
    EXPECT_EQ(sent[0].data[0x10], 0xDE);
    EXPECT_EQ(sent[0].data[0x11], 0xAD);
}

TEST_F(MemoryWindowTest, EveryChangeOfWindowSendsThePendingOne) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> addresses;   // one byte each
        std::vector<std::uint32_t> sentBefore;  // bases sent before the flush
    };
    const Case cases[] = {
        {"one window", {0x100, 0x17F, 0x101}, {}},
        {"ascending", {0x100, 0x180, 0x200}, {0x100, 0x180}},
        {"alternating, nothing merged", {0x100, 0x200, 0x100, 0x200}, {0x100, 0x200, 0x100}},
        {"across 0x10000", {0xFFFE, 0xFFFF, 0x10000, 0x10001}, {0xFF80}},
        {"to window zero and back", {0x80, 0x00, 0x80}, {0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        for (std::uint32_t address : c.addresses)
            Place(address, {static_cast<std::uint8_t>(address)});
        std::vector<std::uint32_t> bases;
        for (const Sent& s : sent) bases.push_back(s.base);
        EXPECT_EQ(bases, c.sentBefore);
        window.Flush();
        ASSERT_EQ(sent.size(), c.sentBefore.size() + 1);
        EXPECT_EQ(sent.back().base, c.addresses.back() & ~0x7Fu);
    }
}

TEST_F(MemoryWindowTest, FailedSendKeepsThePendingWindowAndDropsTheRest) {
    // Two bytes for window 0xFF80, then 0x10000 needs a send, which fails.
    refuse = true;
    EXPECT_THROW(Place(0xFFFE, {1, 2, 3, 4}), std::runtime_error);
    refuse = false;
    window.Flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].base, 0xFF80u);
    EXPECT_EQ(sent[0].PresentCount(), 2);
    EXPECT_EQ(sent[0].data[0x7E], 1);
    EXPECT_EQ(sent[0].data[0x7F], 2);
    // A later byte of the same window joins it while it is still pending.
    refuse = true;
    Place(0x200, {7});
    EXPECT_THROW(Place(0x300, {8}), std::runtime_error);
    Place(0x201, {9});
    refuse = false;
    window.Flush();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].base, 0x200u);
    EXPECT_EQ(sent[1].PresentCount(), 2);
    EXPECT_EQ(sent[1].data[1], 9);
}

TEST_F(MemoryWindowTest, ADroppedWindowIsNeverSent) {
    Place(0x100, {1, 2});
    window.Drop();
    window.Flush();
    EXPECT_TRUE(sent.empty());
    // The same window opens again empty: nothing of the dropped bytes comes back.
    Place(0x105, {5});
    window.Flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].PresentCount(), 1);
    EXPECT_EQ(sent[0].data[0], 0xFF);
}

}  // namespace
}  // namespace kovrin
