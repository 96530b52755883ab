// Line faults the station can inject into its replies, drawn from a seeded generator so
// that a run can be repeated exactly.
//
// Each fault kind draws from its own generator, seeded from the seed and the kind, and
// draws for every reply whatever the probabilities.  So a seed gives the same drop pattern
// whether or not noise, corruption or delays are switched on, and the same noise whatever
// the drops.
//
// Noise bytes are never 0x10, 0x68 or 0xE5: a stray start delimiter would make the loader's
// receiver read the reply as the rest of a telegram and lose it, which is --corrupt's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kovrin::station {

struct FaultSettings {
    double drop = 0;         // probability that a reply is lost
    double noise = 0;        // probability of 1 to 3 stray bytes before a reply
    double corrupt = 0;      // probability of one flipped bit in a reply
    int delayMs = 0;         // extra wait before a reply
    double delayChance = 1;  // probability that the delay applies
    std::uint32_t seed = 1;
};

struct FaultPlan {
    bool drop = false;
    std::vector<std::uint8_t> noise;  // sent before the reply
    int flipBit = -1;                 // bit index in the reply telegram, or -1
    int delayMs = 0;
};

class FaultDice {
public:
    explicit FaultDice(const FaultSettings& settings);
    // The faults for the next reply telegram of replyLength bytes.
    FaultPlan Next(std::size_t replyLength);

private:
    FaultSettings settings_;
    std::mt19937 drop_, noise_, corrupt_, delay_;
};

}  // namespace kovrin::station
