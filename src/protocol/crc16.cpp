#include "protocol/crc16.h"

#include <array>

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

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        crc = kTable2[(crc >> 8) ^ bytes[i]] ^ kTable[(crc & 0xFF) ^ bytes[i + 1]];
    if (i < bytes.size())
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace kovrin
