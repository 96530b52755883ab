// Decoding of the window blocks that follow the bytes 47 F5 of a request (the layouts are
// in engine/block.h).  A body is taken for a block only when its type byte is 0x73 or 0x6E
// and its size is exactly what the block's own fields give (s: L + 7, n: popcount(map) +
// 22); only then is the CRC-16 checked.  Anything else is not a block and may be text.
#pragma once

#include <cstdint>
#include <span>

#include "station/memory.h"

namespace kovrin::station {

inline constexpr std::uint8_t kSBlockType = 0x73;
inline constexpr std::uint8_t kNBlockType = 0x6E;

struct DecodedBlock {
    enum class Status {
        NotBlock,   // type byte or size does not fit a block
        Ok,         // a valid block: write it
        BadCrc,     // fits a block, CRC-16 wrong
        BadLayout,  // fits a block with the right CRC, but its fields are impossible
    };
    Status status = Status::NotBlock;
    bool sBlock = false;
    std::uint32_t first = 0;  // address of the first byte written
    std::size_t count = 0;    // bytes written
};

DecodedBlock DecodeBlock(std::span<const std::uint8_t> body);

// Writes a block that DecodeBlock found Ok.
void ApplyBlock(std::span<const std::uint8_t> body, SparseMemory& memory);

}  // namespace kovrin::station
