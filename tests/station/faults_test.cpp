// The seeded fault generator.
#include "station/faults.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovrin::station {
namespace {

// Draws fault plans from seeded FaultDice and checks that they repeat, that one kind of fault does
// not disturb another, and that drawn values stay in range. Draw makes a new dice for each call,
// so two calls with equal settings start from the same point and can be compared reply by reply.
std::vector<FaultPlan> Draw(const FaultSettings& s, int count) {
    FaultDice dice(s);
    std::vector<FaultPlan> plans;
    for (int i = 0; i < count; ++i) plans.push_back(dice.Next(20));
    return plans;
}

// Leaves out burst and dupMs on purpose: LaterKindsLeaveTheOthersAlone compares plans that must
// differ in those two.
bool Same(const FaultPlan& a, const FaultPlan& b) {
    return a.drop == b.drop && a.noise == b.noise && a.flipBit == b.flipBit &&
           a.delayMs == b.delayMs;
}

TEST(FaultDice, SameSeedSameFaults) {
    FaultSettings s{
        .drop = 0.3, .noise = 0.3, .corrupt = 0.3, .delayMs = 50, .delayChance = 0.5, .seed = 42};
    const auto a = Draw(s, 200), b = Draw(s, 200);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(Same(a[i], b[i])) << "reply " << i;
    s.seed = 43;
    const auto c = Draw(s, 200);
    int differ = 0;
    // Single plans may agree by chance under another seed, so one difference among the 200 is
    // enough.
    for (std::size_t i = 0; i < a.size(); ++i) differ += !Same(a[i], c[i]);
    EXPECT_GT(differ, 0);
}

// The drop pattern depends on the seed only, not on which other faults are on.
TEST(FaultDice, DropPatternIgnoresOtherFaults) {
    const auto plain = Draw({.drop = 0.5, .seed = 7}, 100);
    const auto busy = Draw({.drop = 0.5, .noise = 1, .corrupt = 1, .delayMs = 1, .seed = 7}, 100);
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i].drop, busy[i].drop) << i;
}

// Duplicates, bursts and forgotten blocks draw from streams of their own: switching them on
// leaves every other fault of a seed where it was.
TEST(FaultDice, LaterKindsLeaveTheOthersAlone) {
    FaultSettings s{.drop = 0.3,
                    .noise = 0.5,
                    .corrupt = 0.5,
                    .delayMs = 9,
                    .delayChance = 0.5,
                    .lose = 0.3,
                    .stallMs = 5,
                    .stallChance = 0.3,
                    .seed = 5};
    FaultDice plain(s);
    s.dup = 0.5;
    s.burst = 0.5;
    s.forget = 0.5;
    FaultDice busy(s);
    for (int i = 0; i < 200; ++i) {
        // Both dice are called in the same order, a reply and then a request, so their draws stay
        // in step.
        ASSERT_TRUE(Same(plain.Next(20), busy.Next(20))) << "reply " << i;
        const RequestFate a = plain.NextRequest(), b = busy.NextRequest();
        ASSERT_EQ(a.lost, b.lost) << i;
        ASSERT_EQ(a.stallMs, b.stallMs) << i;
    }
}

TEST(FaultDice, BurstsAndDuplicatesStayInTheirBounds) {
    FaultDice dice({.dup = 1, .dupMinMs = 3, .dupMaxMs = 5, .burst = 1, .seed = 8});
    // Indexed by the gap itself, 3 to 5; the bounds asserted in the loop come before the count and
    // keep the index inside.
    std::vector<int> gaps(6);
    std::vector<bool> seen(256);
    for (int i = 0; i < 500; ++i) {
        const FaultPlan p = dice.Next(20);
        ASSERT_GE(p.burst.size(), kBurstMin);
        ASSERT_LE(p.burst.size(), kBurstMax);
        for (std::uint8_t b : p.burst) seen[b] = true;
        ASSERT_GE(p.dupMs, 3);
        ASSERT_LE(p.dupMs, 5);
        ++gaps[static_cast<std::size_t>(p.dupMs)];
    }
    EXPECT_TRUE(gaps[3] > 0 && gaps[4] > 0 && gaps[5] > 0);
    // Unlike noise, a burst may contain the telegram start bytes 0x10, 0x68 and 0xE5.
    EXPECT_TRUE(seen[0x10] && seen[0x68] && seen[0xE5] && seen[0x00] && seen[0xFF]);
    // A dropped reply has neither.
    FaultDice dropping({.drop = 1, .dup = 1, .burst = 1});
    const FaultPlan dropped = dropping.Next(20);
    EXPECT_TRUE(dropped.burst.empty());
    EXPECT_EQ(dropped.dupMs, -1);
}

TEST(FaultDice, FaultsStayInTheirBounds) {
    int dropped = 0;
    for (const FaultPlan& p : Draw({.drop = 0.25, .noise = 1, .corrupt = 1, .seed = 3}, 2000)) {
        if (p.drop) {
            ++dropped;
            EXPECT_TRUE(p.noise.empty());
            // A dropped reply has no noise to measure, so the bounds below apply to replies that
            // are sent.
            continue;
        }
        ASSERT_GE(p.noise.size(), 1u);
        ASSERT_LE(p.noise.size(), 3u);
        for (std::uint8_t b : p.noise) ASSERT_TRUE(b != 0x10 && b != 0x68 && b != 0xE5);
        ASSERT_GE(p.flipBit, 0);
        // Next was given a length of 20 bytes, so the bit to flip lies in 0 to 159.
        ASSERT_LT(p.flipBit, 20 * 8);
    }
    EXPECT_GT(dropped, 350);  // 500 expected; a sanity bound, not a statistic
    EXPECT_LT(dropped, 650);
}

TEST(FaultDice, NoFaultsByDefault) {
    for (const FaultPlan& p : Draw({}, 100)) {
        EXPECT_FALSE(p.drop);
        EXPECT_TRUE(p.noise.empty());
        // Bit 0 is a valid bit to flip, so "no flip" is -1 and not 0; dupMs also uses -1 for "no
        // duplicate".
        EXPECT_EQ(p.flipBit, -1);
        EXPECT_EQ(p.delayMs, 0);
        EXPECT_TRUE(p.burst.empty());
        EXPECT_EQ(p.dupMs, -1);
    }
    // A chance of 1 must hit each time, without a rare miss at the edge of the random range.
    for (const FaultPlan& p : Draw({.drop = 1}, 20)) EXPECT_TRUE(p.drop);
}

}  // namespace
}  // namespace kovrin::station
