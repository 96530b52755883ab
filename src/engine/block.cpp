#include "engine/block.h"

#include <array>
#include <bit>
#include <cstring>

namespace kovrin {

namespace {

constexpr std::uint16_t kPolynomial = 0xB599;

// One entry per value of the high byte: the register after shifting that byte out, MSB
// first.
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto crc = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ kPolynomial)
                                 : static_cast<std::uint16_t>(crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr auto kTable = MakeTable();

// Two bytes a step: the register after shifting out a high byte x and then a zero byte.
// The CRC is linear, so crc' = kTable2[(crc >> 8) ^ b0] ^ kTable[(crc & 0xFF) ^ b1], and the
// two look-ups do not wait for each other.
constexpr std::array<std::uint16_t, 256> MakeTable2() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x)
        table[x] = static_cast<std::uint16_t>((kTable[x] << 8) ^ kTable[kTable[x] >> 8]);
    return table;
}

constexpr auto kTable2 = MakeTable2();

// The present map as two 64-bit words: bit i of the window is bit (i & 63) of word i >> 6.
struct PresentBits {
    std::uint64_t word[2] = {0, 0};
    explicit PresentBits(const std::uint8_t (&presentMap)[16]) {
        for (std::size_t k = 0; k < 16; ++k)
            word[k >> 3] |= std::uint64_t{presentMap[k]} << (8 * (k & 7));
    }
    int Count() const { return std::popcount(word[0]) + std::popcount(word[1]); }
    int First() const { return word[0] ? std::countr_zero(word[0]) : 64 + std::countr_zero(word[1]); }
    int Last() const { return word[1] ? 127 - std::countl_zero(word[1]) : 63 - std::countl_zero(word[0]); }
};

void PutAddress(std::uint8_t* out, std::uint32_t address) {
    out[0] = static_cast<std::uint8_t>(address);
    out[1] = static_cast<std::uint8_t>(address >> 8);
    out[2] = static_cast<std::uint8_t>(address >> 16);
}

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        crc = kTable2[(crc >> 8) ^ bytes[i]] ^ kTable[(crc & 0xFF) ^ bytes[i + 1]];
    if (i < bytes.size())
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

EncodedBlock EncodeBlock(std::uint32_t windowBase, const std::uint8_t (&data)[kWindowSize],
                         const std::uint8_t (&presentMap)[16], std::uint8_t* out) {
    const PresentBits bits(presentMap);
    const auto first = static_cast<std::size_t>(bits.First());
    const auto last = static_cast<std::size_t>(bits.Last());

    EncodedBlock block;
    block.first = windowBase + static_cast<std::uint32_t>(first);
    std::size_t n = 0;
    // As many present bytes as the span from the first to the last: one run.
    if (static_cast<std::size_t>(bits.Count()) == last - first + 1) {
        const std::size_t length = last - first + 1;
        block.sBlock = true;
        out[n++] = 0x73;
        PutAddress(out + n, block.first);
        n += 3;
        out[n++] = static_cast<std::uint8_t>(length);
        std::memcpy(out + n, data + first, length);
        n += length;
    } else {
        out[n++] = 0x6E;
        PutAddress(out + n, windowBase);
        n += 3;
        for (std::uint8_t m : presentMap) out[n++] = m;
        for (std::size_t w = 0; w < 2; ++w)
            for (std::uint64_t rest = bits.word[w]; rest != 0; rest &= rest - 1)
                out[n++] = data[64 * w + static_cast<std::size_t>(std::countr_zero(rest))];
    }
    const std::uint16_t crc = Crc16({out, n});
    out[n++] = static_cast<std::uint8_t>(crc);
    out[n++] = static_cast<std::uint8_t>(crc >> 8);
    block.size = n;
    return block;
}

}  // namespace kovrin
