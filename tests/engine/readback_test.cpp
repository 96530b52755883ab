// Read-back's pure parts: the record of what was sent, the plan of reads, the request text,
// the reading of a reply and the comparison.
#include "engine/readback.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp1250.h"

namespace kovrin::readback {
namespace {

// A window of `base` with the bytes at the given offsets present.
struct WindowBytes {
    std::array<std::uint8_t, kWindowSize> data{};
    std::array<std::uint8_t, 16> present{};

    WindowBytes() { data.fill(0xFF); }
    WindowBytes(std::initializer_list<std::pair<int, std::uint8_t>> bytes) : WindowBytes() {
        for (const auto& [i, v] : bytes) {
            data[static_cast<std::size_t>(i)] = v;
            present[static_cast<std::size_t>(i >> 3)] |= static_cast<std::uint8_t>(1u << (i & 7));
        }
    }
    static WindowBytes Range(int from, int to, std::uint8_t value) {
        WindowBytes w;
        for (int i = from; i < to; ++i) {
            w.data[static_cast<std::size_t>(i)] = value;
            w.present[static_cast<std::size_t>(i >> 3)] |= static_cast<std::uint8_t>(1u << (i & 7));
        }
        return w;
    }
};

void Add(SentRecord& r, std::uint32_t base, const WindowBytes& w) {
    r.Add(base, w.data, w.present);
}

TEST(ReadBackRecord, ALaterSendOfAWindowMergesIntoIt) {
    SentRecord r;
    Add(r, 0x000100, {{0, 0x11}, {5, 0x22}});
    Add(r, 0x000100, {{5, 0x33}, {7, 0x44}});  // 5 overwritten, 7 added, 0 kept
    Add(r, 0x1000080, {{1, 0x55}});            // only 24 address bits reach the station
    EXPECT_EQ(r.windows().size(), 2u);
    EXPECT_EQ(r.Bytes(), 4u);
    EXPECT_EQ(r.At(0x000100), 0x11);
    EXPECT_EQ(r.At(0x000105), 0x33);
    EXPECT_EQ(r.At(0x000107), 0x44);
    EXPECT_EQ(r.At(0x000081), 0x55);
    EXPECT_EQ(r.At(0x000101), std::nullopt);  // in the window, never sent
    EXPECT_EQ(r.At(0x000200), std::nullopt);
    r.Clear();
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.Bytes(), 0u);
}

TEST(ReadBackPlan, RunsOfPresentBytesCutAtReadMax) {
    SentRecord r;
    Add(r, 0x000000, WindowBytes::Range(0x70, 0x80, 1));  // runs on into the next window
    Add(r, 0x000080, WindowBytes::Range(0x00, 0x80, 2));
    Add(r, 0x000100, {{0, 3}, {2, 3}, {3, 3}});  // joins the run, and over a gap in its window
    Add(r, 0x012300, {{0x7F, 4}});               // far away, alone
    Add(r, 0x012380, {{0x00, 5}});               // and the next window's first byte
    EXPECT_EQ(PlanReads(r, 100),
              (std::vector<ReadRun>{{0x000070, 100}, {0x0000D4, 48}, {0x01237F, 2}}));
    EXPECT_EQ(PlanReads(r, 1).size(), r.Bytes());
    EXPECT_EQ(PlanReads(r, 200), (std::vector<ReadRun>{{0x000070, 148}, {0x01237F, 2}}));
    // Scattered bytes of one window: one read, unless it would pass readMax.
    SentRecord scattered;
    Add(scattered, 0x200000, {{3, 1}, {17, 1}, {64, 1}, {127, 1}});
    EXPECT_EQ(PlanReads(scattered, 100), (std::vector<ReadRun>{{0x200003, 62}, {0x20007F, 1}}));
    EXPECT_EQ(PlanReads(scattered, 128), (std::vector<ReadRun>{{0x200003, 125}}));
    EXPECT_TRUE(PlanReads(SentRecord{}, 100).empty());
}

TEST(ReadBackFormat, CheckedAndFilledIn) {
    struct Case {
        std::string_view format;
        bool valid;
        std::string text;  // for address 0x0ABCDE, 42 bytes
    };
    const Case cases[] = {
        {"R%A,%N", true, "R0ABCDE,42"},
        {"%N bytes at %A", true, "42 bytes at 0ABCDE"},
        {"RD %A %N 100%%", true, "RD 0ABCDE 42 100%"},
        {"R%A", false, ""},
        {"R%N", false, ""},
        {"R%A,%N,%A", false, ""},
        {"R%A,%N%", false, ""},
        {"R%a,%N", false, ""},
        {"R%A,%N %x", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format));
        EXPECT_EQ(CheckFormat(c.format).empty(), c.valid);
        if (c.valid) {
            EXPECT_EQ(RequestText(c.format, {0x0ABCDE, 42}), c.text);
        }
    }
    EXPECT_EQ(RequestText(kDefaultFormat, {0x000005, 100}), "R000005,100");
}

TEST(ReadBackReply, PairsOfDigitsOrNeverWritten) {
    using V = std::vector<int>;
    struct Case {
        std::string_view text;
        int count;
        std::optional<V> bytes;
    };
    const Case cases[] = {
        {"003CfFa0", 4, V{0x00, 0x3C, 0xFF, 0xA0}},
        {"--01--", 3, V{kNeverWritten, 0x01, kNeverWritten}},
        {"003C", 3, std::nullopt},      // short
        {"003C0000", 3, std::nullopt},  // long
        {"*000100", 3, std::nullopt},   // a block's late reply taken for the read's
        {"0G", 1, std::nullopt},
        {"-0", 1, std::nullopt},
        {" 0", 1, std::nullopt},
        {"", 0, V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ParseReply(c.text, c.count), c.bytes);
    }
}

TEST(ReadBackCompare, FirstDifferenceAndItsText) {
    SentRecord r;
    Add(r, 0x012300, {{0x44, 0x3C}, {0x45, 0x00}, {0x46, 0x7F}});
    const ReadRun run{0x012344, 3};
    EXPECT_EQ(Compare(r, run, {0x3C, 0x00, 0x7F}), std::nullopt);
    const auto wrong = Compare(r, run, {0x3C, 0x01, 0x00});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(*wrong, (Difference{0x012345, 0x00, 0x01}));
    EXPECT_EQ(Cp1250ToUtf8(DifferenceText({0x012345, 0x3C, 0x00})),
              "Zpětné čtení nesouhlasí: adresa 0x012345, zapsáno 0x3C, přečteno 0x00");
    const auto lost = Compare(r, run, {kNeverWritten, 0x00, 0x7F});
    ASSERT_TRUE(lost);
    EXPECT_EQ(Cp1250ToUtf8(DifferenceText(*lost)),
              "Zpětné čtení nesouhlasí: adresa 0x012344, zapsáno 0x3C, přečteno --");
    // A gap read along with its neighbours may hold anything.
    Add(r, 0x012300, {{0x48, 0x11}});
    EXPECT_EQ(Compare(r, {0x012344, 5}, {0x3C, 0x00, 0x7F, kNeverWritten, 0x11}), std::nullopt);
    EXPECT_EQ(Compare(r, {0x012344, 5}, {0x3C, 0x00, 0x7F, 0x99, 0x12}),
              (Difference{0x012348, 0x11, 0x12}));
}

}  // namespace
}  // namespace kovrin::readback
