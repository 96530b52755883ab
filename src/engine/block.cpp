#include "engine/block.h"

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

bool Present(const std::uint8_t (&presentMap)[16], std::size_t i) {
    return (presentMap[i >> 3] >> (i & 7)) & 1;
}

void PutAddress(std::uint8_t* out, std::uint32_t address) {
    out[0] = static_cast<std::uint8_t>(address);
    out[1] = static_cast<std::uint8_t>(address >> 8);
    out[2] = static_cast<std::uint8_t>(address >> 16);
}

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

EncodedBlock EncodeBlock(std::uint32_t windowBase, const std::uint8_t (&data)[kWindowSize],
                         const std::uint8_t (&presentMap)[16], std::uint8_t* out) {
    // Three scans: absent bytes, one run of present bytes, absent bytes.  Reaching the end
    // means the present bytes form a single run.
    std::size_t i = 0;
    while (i < kWindowSize && !Present(presentMap, i)) ++i;
    const std::size_t first = i;
    while (i < kWindowSize && Present(presentMap, i)) ++i;
    const std::size_t last = i - 1;
    while (i < kWindowSize && !Present(presentMap, i)) ++i;

    EncodedBlock block;
    block.first = windowBase + static_cast<std::uint32_t>(first);
    std::size_t n = 0;
    if (i == kWindowSize) {
        const std::size_t length = last - first + 1;
        block.sBlock = true;
        out[n++] = 0x73;
        PutAddress(out + n, block.first);
        n += 3;
        out[n++] = static_cast<std::uint8_t>(length);
        for (std::size_t k = first; k <= last; ++k) out[n++] = data[k];
    } else {
        out[n++] = 0x6E;
        PutAddress(out + n, windowBase);
        n += 3;
        for (std::uint8_t m : presentMap) out[n++] = m;
        for (std::size_t k = first; k < kWindowSize; ++k)
            if (Present(presentMap, k)) out[n++] = data[k];
    }
    const std::uint16_t crc = Crc16({out, n});
    out[n++] = static_cast<std::uint8_t>(crc);
    out[n++] = static_cast<std::uint8_t>(crc >> 8);
    block.size = n;
    return block;
}

}  // namespace kovrin
