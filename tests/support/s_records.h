// The data bytes held in a file of S2 records (a station's dump), for comparing with the
// image that was sent.  Records are written with protocol/srecord.h's FormatS2Record.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "protocol/srecord.h"

namespace kovrin::test {

// The data bytes of the S2 records of a file, by address; other lines are passed over, and
// a bad S2 record throws as the loader would reject it.
inline std::map<std::uint32_t, std::uint8_t> ReadS2Bytes(const std::string& fileName) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::ifstream in(fileName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < kMinS2Record || line.compare(0, 2, "S2") != 0) continue;
        const S2Record record = ParseS2Record(line);
        for (std::size_t i = 0; i < record.count; ++i)
            bytes[record.address + static_cast<std::uint32_t>(i)] = record.data[i];
    }
    return bytes;
}

}  // namespace kovrin::test
