// What the record parsers (S-records, Intel HEX) share: their rejection and the reading of
// two hexadecimal digits.  Inside src/protocol only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/messages.h"

namespace kovrin::record {

// "Vadný řádek: " and the line, quoted as the run log quotes lines.
[[noreturn]] inline void Reject(std::string_view line) {
    std::string text(msg::kBadLine);
    text += QuoteLine(line);
    throw Exception(std::move(text));
}

// Digit values, 0xFF for anything that is not a hexadecimal digit.
inline constexpr auto kHexValue = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(0xFF);
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t['A' + c] = static_cast<std::uint8_t>(10 + c);
        t['a' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return t;
}();

// The byte of the two digits at `at`, or -1 when either is no hexadecimal digit.
inline int HexPair(std::string_view line, std::size_t at) {
    const std::uint8_t hi = kHexValue[static_cast<unsigned char>(line[at])];
    const std::uint8_t lo = kHexValue[static_cast<unsigned char>(line[at + 1])];
    if ((hi | lo) > 0x0F) return -1;
    return hi << 4 | lo;
}

}  // namespace kovrin::record
