// Line faults the station can inject into its replies, drawn from a seeded generator so
// that a run can be repeated exactly.
//
// Each fault kind draws from its own generator, seeded from the seed and the kind, and
// draws for every reply (request faults: for every request) whatever the probabilities.  So a seed
// gives the same drop pattern whether or not noise, corruption or delays are switched on, and the
// same noise whatever the drops.
//
// Noise bytes are never 0x10, 0x68 or 0xE5: a stray start delimiter would make the loader's
// receiver read the reply as the rest of a telegram and lose it, which is --corrupt's job.
// Burst bytes are any byte at all, start delimiters included: a burst is what a line that
// picks up interference hands the receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kovrin::station {

// The length of a burst (--burst).
inline constexpr std::size_t kBurstMin = 20;
inline constexpr std::size_t kBurstMax = 200;

struct FaultSettings {
    double drop = 0;         // probability that a reply is lost
    double noise = 0;        // probability of 1 to 3 stray bytes before a reply
    double corrupt = 0;      // probability of one flipped bit in a reply
    int delayMs = 0;         // extra wait before a reply
    double delayChance = 1;  // probability that the delay applies
    double lose = 0;         // probability that a request is lost on the line
    int stallMs = 0;         // length of a stall: no request is taken meanwhile
    double stallChance = 0;  // probability that a request starts a stall
    double dup = 0;          // probability that a reply is sent a second time
    int dupMinMs = 0;        // the second one follows the first by dupMinMs..dupMaxMs
    int dupMaxMs = 20;
    double burst = 0;            // probability of 20 to 200 random bytes before a reply
    double forget = 0;           // probability that a good block is answered, not written
    std::uint64_t rebootAt = 0;  // the station reboots after this many requests; 0: never
    std::uint32_t seed = 1;
};

// What happens to one request before the station sees it.
struct RequestFate {
    bool lost = false;    // never carried out, never answered
    int stallMs = 0;      // the station stops taking requests for this long first
    bool forget = false;  // a good block is answered as usual but not written
};

struct FaultPlan {
    bool drop = false;
    std::vector<std::uint8_t> burst;  // sent before the noise and the reply
    std::vector<std::uint8_t> noise;  // sent before the reply
    int flipBit = -1;                 // bit index in the reply telegram, or -1
    int delayMs = 0;
    int dupMs = -1;  // the reply goes again this long after it was sent, or -1
};

class FaultDice {
  public:
    explicit FaultDice(const FaultSettings& settings);
    // The faults for the next reply telegram of replyLength bytes.
    FaultPlan Next(std::size_t replyLength);
    // The fate of the next request taken from the line.
    RequestFate NextRequest();

  private:
    FaultSettings settings_;
    std::mt19937 drop_, noise_, corrupt_, delay_, lose_, stall_, dup_, burst_, forget_;
};

}  // namespace kovrin::station
