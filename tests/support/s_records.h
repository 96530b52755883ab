// S-records written to order for test images, and the data bytes read back from a file of
// S2 records (a station's dump).
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kovrin::test {

inline std::string HexByte(unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(v >> 4) & 0xF], kDigits[v & 0xF]};
}

// One S-record of the type ('0', '2', '8'): count, 24-bit address (16-bit for S0), data,
// checksum.
inline std::string Record(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    const unsigned width = type == '0' ? 2 : 3;
    const unsigned count = static_cast<unsigned>(data.size()) + width + 1;
    unsigned sum = count;
    std::string line = std::string("S") + type + HexByte(count);
    for (unsigned k = width; k-- > 0;) {
        line += HexByte((address >> (8 * k)) & 0xFF);
        sum += (address >> (8 * k)) & 0xFF;
    }
    for (auto b : data) {
        line += HexByte(b);
        sum += b;
    }
    return line + HexByte(~sum & 0xFF);
}

// The data bytes of the S2 records of a file, by address; other lines are passed over.
inline std::map<std::uint32_t, std::uint8_t> ReadS2Bytes(const std::string& fileName) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    auto hex = [&](std::size_t at, std::size_t n) {
        return static_cast<std::uint32_t>(std::stoul(line.substr(at, n), nullptr, 16));
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 12 || line.compare(0, 2, "S2") != 0) continue;
        const std::uint32_t count = hex(2, 2), address = hex(4, 6);
        for (std::uint32_t i = 0; i + 4 < count; ++i)
            bytes[address + i] = static_cast<std::uint8_t>(hex(10 + 2 * i, 2));
    }
    return bytes;
}

}  // namespace kovrin::test
