/*
 * Decides by seeded dice which faults befall each request and reply; it only returns the decision
 * and carries none of it out. NextRequest and Next each advance their own set of generators, so
 * the outcome depends on the settings and on how many calls of each came before.
 */
#include "station/faults.h"

#include <algorithm>

namespace kovrin::station {

namespace {

bool IsStartByte(std::uint8_t b) {
    return b == 0x10 || b == 0x68 || b == 0xE5;
}

// std::seed_seq and std::mt19937 are fully specified, so a seed's faults are the same with
// every standard library.
std::mt19937 Engine(std::uint32_t seed, std::uint32_t kind) {
    std::seed_seq seq{seed, kind};
    return std::mt19937(seq);
}

// The uniform real distributions differ between standard libraries; this plain draw does
// not.  Uniform in [0, 1).
bool Chance(std::mt19937& random, double p) {
    // One 32-bit draw divided by 2^32 stays below 1, so p = 0 never hits and p = 1 always does.
    return static_cast<double>(random()) / 4294967296.0 < p;
}

std::uint8_t NoiseByte(std::mt19937& random) {
    // Draws again on a start byte, so the number of draws varies, but it depends on this generator
    // alone and not on the settings.
    for (;;) {
        const auto b = static_cast<std::uint8_t>(random() >> 24);
        if (!IsStartByte(b)) return b;
    }
}

}  // namespace

// The kind numbers are part of what a seed means: renumbering one changes that fault's pattern for
// existing seeds.
FaultDice::FaultDice(const FaultSettings& settings)
    : settings_(settings),
      drop_(Engine(settings.seed, 1)),
      noise_(Engine(settings.seed, 2)),
      corrupt_(Engine(settings.seed, 3)),
      delay_(Engine(settings.seed, 4)),
      lose_(Engine(settings.seed, 5)),
      stall_(Engine(settings.seed, 6)),
      dup_(Engine(settings.seed, 7)),
      burst_(Engine(settings.seed, 8)),
      forget_(Engine(settings.seed, 9)) {}

RequestFate FaultDice::NextRequest() {
    RequestFate fate;
    fate.lost = Chance(lose_, settings_.lose);
    if (Chance(stall_, settings_.stallChance)) fate.stallMs = settings_.stallMs;
    fate.forget = Chance(forget_, settings_.forget);
    return fate;
}

FaultPlan FaultDice::Next(std::size_t replyLength) {
    FaultPlan plan;
    plan.drop = Chance(drop_, settings_.drop);
    // Every generator draws for every reply, used or not.
    const bool noise = Chance(noise_, settings_.noise);
    const std::size_t noiseCount = 1 + noise_() % 3;
    std::uint8_t noiseBytes[3];
    for (auto& b : noiseBytes) b = NoiseByte(noise_);
    const bool corrupt = Chance(corrupt_, settings_.corrupt);
    const std::uint32_t bit = corrupt_();
    const bool delay = Chance(delay_, settings_.delayChance);
    const bool dup = Chance(dup_, settings_.dup);
    const std::uint32_t gap = dup_();
    const bool burst = Chance(burst_, settings_.burst);
    // The remainder is 0 to 180, so the count runs from 20 to 200.
    const std::size_t burstCount = kBurstMin + burst_() % (kBurstMax - kBurstMin + 1);
    std::uint8_t burstBytes[kBurstMax];
    // Each draw fills four bytes, lowest first on any host. This relies on kBurstMax being a
    // multiple of 4; otherwise the last word would write past the array.
    for (std::size_t i = 0; i < kBurstMax; i += 4) {
        const std::uint32_t word = burst_();
        for (std::size_t k = 0; k < 4; ++k)
            burstBytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // Returns only after all the draws, so a dropped reply leaves the generators where a sent one
    // would.
    if (plan.drop) return plan;
    if (burst) plan.burst.assign(burstBytes, burstBytes + burstCount);
    if (dup) {
        // A maximum below the minimum counts as the minimum, which keeps span at 1 or more for the
        // remainder. With 5 and 20, span is 16 and the gap 5 to 20 ms.
        const int longest = std::max(settings_.dupMaxMs, settings_.dupMinMs);
        const auto span = static_cast<std::uint32_t>(longest - settings_.dupMinMs) + 1;
        plan.dupMs = settings_.dupMinMs + static_cast<int>(gap % span);
    }
    if (noise) plan.noise.assign(noiseBytes, noiseBytes + noiseCount);
    // An empty reply has no bit to flip, and the length test also avoids a remainder by zero. Six
    // bytes give an index from 0 to 47.
    if (corrupt && replyLength > 0) plan.flipBit = static_cast<int>(bit % (replyLength * 8));
    if (delay) plan.delayMs = settings_.delayMs;
    return plan;
}

}  // namespace kovrin::station
