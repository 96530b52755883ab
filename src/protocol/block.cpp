/*
 * Packs a pending 128-byte window into the shortest block form that fits its present bytes. The
 * present map is folded into two 64-bit words, and their bit counts and scans show whether those
 * bytes form one run. A run goes out with its own start address, anything else with the window
 * base and the whole map. Both forms share the closing CRC-16, low byte first.
 */
#include "protocol/block.h"

#include <bit>
#include <cstring>

namespace kovrin {

namespace {

// The present map as two 64-bit words: bit i of the window is bit (i & 63) of word i >> 6.
struct PresentBits {
    std::uint64_t word[2] = {0, 0};
    explicit PresentBits(const std::uint8_t (&presentMap)[16]) {
        for (std::size_t k = 0; k < 16; ++k)
            word[k >> 3] |= std::uint64_t{presentMap[k]} << (8 * (k & 7));
    }
    int Count() const { return std::popcount(word[0]) + std::popcount(word[1]); }
    // Needs at least one bit set, as Last() does; an empty map has no first or last index.
    int First() const {
        return word[0] ? std::countr_zero(word[0]) : 64 + std::countr_zero(word[1]);
    }
    int Last() const {
        return word[1] ? 127 - std::countl_zero(word[1]) : 63 - std::countl_zero(word[0]);
    }
};

void PutAddress(std::uint8_t* out, std::uint32_t address) {
    out[0] = static_cast<std::uint8_t>(address);
    out[1] = static_cast<std::uint8_t>(address >> 8);
    out[2] = static_cast<std::uint8_t>(address >> 16);
}

}  // namespace

EncodedBlock EncodeBlock(std::uint32_t windowBase, const std::uint8_t (&data)[kWindowSize],
                         const std::uint8_t (&presentMap)[16], std::uint8_t* out) {
    const PresentBits bits(presentMap);
    // With bytes 3 to 6 present, the count and the span are both 4, so an s-block results; without
    // byte 5 the count is 3 against a span of 4, which makes an n-block.
    const auto first = static_cast<std::size_t>(bits.First());
    const auto last = static_cast<std::size_t>(bits.Last());

    EncodedBlock block;
    block.first = windowBase + static_cast<std::uint32_t>(first);
    std::size_t n = 0;
    // As many present bytes as the span from the first to the last: one run.
    if (static_cast<std::size_t>(bits.Count()) == last - first + 1) {
        const std::size_t length = last - first + 1;
        block.sBlock = true;
        out[n++] = kSBlockType;
        PutAddress(out + n, block.first);
        n += 3;
        out[n++] = static_cast<std::uint8_t>(length);
        std::memcpy(out + n, data + first, length);
        n += length;
    } else {
        out[n++] = kNBlockType;
        PutAddress(out + n, windowBase);
        n += 3;
        for (std::uint8_t m : presentMap) out[n++] = m;
        for (std::size_t w = 0; w < 2; ++w)
            for (std::uint64_t rest = bits.word[w]; rest != 0; rest &= rest - 1)
                out[n++] = data[64 * w + static_cast<std::size_t>(std::countr_zero(rest))];
    }
    // Taken before n moves on, so the CRC covers the type byte up to the last data byte and not
    // itself.
    const std::uint16_t crc = Crc16({out, n});
    out[n++] = static_cast<std::uint8_t>(crc);
    out[n++] = static_cast<std::uint8_t>(crc >> 8);
    block.size = n;
    return block;
}

}  // namespace kovrin
