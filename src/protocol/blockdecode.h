// Decoding of the window blocks that follow the bytes 47 F5 of a request (the layouts are
// in block.h).  A body is taken for a block only when its type byte is 0x73 or 0x6E and its
// size is exactly what the block's own fields give (s: L + 7, n: popcount(map) + 22); only
// then is the CRC-16 checked.  Anything else is not a block and may be text.  Pure: the
// result points into the body it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/block.h"

namespace kovrin {

struct DecodedBlock {
    enum class Status {
        NotBlock,   // type byte or size does not fit a block
        Ok,         // a valid block
        BadCrc,     // fits a block, CRC-16 wrong
        BadLayout,  // fits a block with the right CRC, but its fields are impossible
    };
    Status status = Status::NotBlock;
    bool sBlock = false;
    std::uint32_t first = 0;  // address of the first byte to write
    std::size_t count = 0;    // bytes to write
    // Ok only: the block's own address field (s: the run's start, n: the window base), the
    // n-block's 16 map bytes (empty for an s-block) and the data bytes, in address order.
    std::uint32_t address = 0;
    std::span<const std::uint8_t> presentMap;
    std::span<const std::uint8_t> data;
};

DecodedBlock DecodeBlock(std::span<const std::uint8_t> body);

// Window byte i of an n-block's map is present.
inline bool MapBit(std::span<const std::uint8_t> presentMap, unsigned i) {
    return (presentMap[i >> 3] >> (i & 7)) & 1;
}

}  // namespace kovrin
