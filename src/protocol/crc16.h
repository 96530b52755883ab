// CRC-16 of the window blocks: polynomial 0xB599 (x^16 + x^15 + x^13 + x^12 + x^10 + x^8 +
// x^7 + x^4 + x^3 + 1), initial value 0, bytes taken most significant bit first, no
// reflection, no final XOR.  Check value over "123456789": 0x61C6.
// Inline, with its tables computed at compile time: the block encoder runs it on every
// window, and a call into another file would keep it from being inlined there.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kovrin {

namespace crc16_detail {

inline constexpr std::uint16_t kPolynomial = 0xB599;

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

inline constexpr auto kTable = MakeTable();

// Two bytes a step: the register after shifting out a high byte x and then a zero byte.
// The CRC is linear, so crc' = kTable2[(crc >> 8) ^ b0] ^ kTable[(crc & 0xFF) ^ b1], and the
// two look-ups do not wait for each other.
constexpr std::array<std::uint16_t, 256> MakeTable2() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x)
        table[x] = static_cast<std::uint16_t>((kTable[x] << 8) ^ kTable[kTable[x] >> 8]);
    return table;
}

inline constexpr auto kTable2 = MakeTable2();

}  // namespace crc16_detail

// The CRC of bytes, continuing from crc (so a block may be taken in pieces).
inline std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0) {
    using namespace crc16_detail;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        crc = kTable2[(crc >> 8) ^ bytes[i]] ^ kTable[(crc & 0xFF) ^ bytes[i + 1]];
    if (i < bytes.size())
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace kovrin
