// Intel HEX record lines for tests, written independently of the decoder under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kovrin::test {

// ":" count offset type data checksum, upper-case digits.
inline std::string HexRecord(std::uint8_t type, std::uint16_t offset,
                             const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                       static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (std::uint8_t b : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
    }
    return line;
}

inline std::string HexData(std::uint16_t offset, const std::vector<std::uint8_t>& data) {
    return HexRecord(0x00, offset, data);
}
// An extended linear (04) or segment (02) address record.
inline std::string HexLinear(std::uint16_t upper) {
    return HexRecord(0x04, 0,
                     {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}
inline std::string HexSegment(std::uint16_t segment) {
    return HexRecord(0x02, 0,
                     {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)});
}
inline constexpr char kHexEnd[] = ":00000001FF";

}  // namespace kovrin::test
