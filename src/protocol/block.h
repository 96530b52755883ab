// Window blocks: the compact form in which a pending 128-byte memory window goes to the
// station.  Pure functions: bytes in, bytes out.
//
//   s-block (one contiguous run of L present bytes, L 1..128):
//     73 | addr0 addr1 addr2 | L | data x L | crc_lo crc_hi             L + 7 bytes
//   n-block (any other window, P present bytes, 2..127):
//     6E | base0 base1 base2 | presentMap x 16 | present data x P | crc_lo crc_hi
//                                                                        P + 22 bytes
// Addresses little-endian, low 24 bits.  presentMap bit (i & 7) of byte (i >> 3) marks
// window byte i present.  The CRC-16 (crc16.h) covers the type byte up to the last data
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/crc16.h"

namespace kovrin {

inline constexpr std::uint8_t kSBlockType = 0x73;  // "s"
inline constexpr std::uint8_t kNBlockType = 0x6E;  // "n"
inline constexpr std::size_t kWindowSize = 128;
inline constexpr std::size_t kMaxBlock = 135 + 14;  // an n-block can reach 149 bytes
// Blocks carry 24 address bits: nothing at or above this address can be sent.
inline constexpr std::uint32_t kBlockAddressLimit = 1u << 24;

struct EncodedBlock {
    std::size_t size = 0;     // bytes written to out, CRC included
    bool sBlock = false;      // true for an s-block, false for an n-block
    std::uint32_t first = 0;  // address of the first present byte (base + index)
};

// Encodes a window with at least one present byte into out (at least kMaxBlock bytes).
EncodedBlock EncodeBlock(std::uint32_t windowBase, const std::uint8_t (&data)[kWindowSize],
                         const std::uint8_t (&presentMap)[16], std::uint8_t* out);

}  // namespace kovrin
