/*
 * Guards where a raw image may lie. One function turns address text into a number below the block
 * limit, the other refuses a range that ends beyond it; they share that limit but no state.
 */
#include "protocol/rawimage.h"

#include <algorithm>
#include <string>

#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/messages.h"

namespace kovrin {

void CheckImageRange(std::uint64_t first, std::uint64_t size) {
    // The end is exclusive and may equal the limit: 0xFFFFFF with size 1 passes, with size 2 it
    // throws.
    if (size == 0 || first + size <= kBlockAddressLimit) return;
    const auto digits = [](std::uint64_t v) {
        return Hex(static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)), 6);
    };
    throw Exception(std::string(msg::kBeyond24Bits) + digits(first) + "..0x" +
                    digits(first + size - 1));
}

std::optional<std::uint32_t> ParseImageAddress(std::string_view text) {
    // A bare "0x" is too short to count as a prefix, so it is read as decimal and fails at the
    // 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    const unsigned radix = hex ? 16 : 10;
    std::uint32_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * radix + digit;
        // Tested after each digit, so the next step starts from at most 0xFFFFFF and reaches at
        // most 0xFFFFFFF, which fits 32 bits.
        if (value >= kBlockAddressLimit) return std::nullopt;
    }
    return value;
}

}  // namespace kovrin
