// CRC-16 of the window blocks: polynomial 0xB599 (x^16 + x^15 + x^13 + x^12 + x^10 + x^8 +
// x^7 + x^4 + x^3 + 1), initial value 0, bytes taken most significant bit first, no
// reflection, no final XOR.  Check value over "123456789": 0x61C6.
#pragma once

#include <cstdint>
#include <span>

namespace kovrin {

// The CRC of bytes, continuing from crc (so a block may be taken in pieces).
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

}  // namespace kovrin
