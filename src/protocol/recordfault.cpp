/*
 * Walks a refused line again and puts its first fault into words. RecordFault picks the rule set
 * from the first two characters, and each rule set runs its checks in a fixed order and returns at
 * the first non-empty text. The order also protects the reads: digits are checked before ByteAt
 * combines them, and the length before the checksum is looked up at the line's end.
 */
#include "protocol/recordfault.h"

#include <cstdint>

#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/messages.h"
#include "protocol/srecord.h"

namespace kovrin {

namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The first character of line[from, from + n) that is no hexadecimal digit, described; or
// empty.
std::string NotHex(std::string_view line, std::size_t from, std::size_t n) {
    // The second bound lets a caller name a field that a short line does not fill; the missing
    // characters are then no fault here but one of length.
    for (std::size_t k = from; k < from + n && k < line.size(); ++k) {
        if (Digit(line[k]) >= 0) continue;
        const unsigned char c = static_cast<unsigned char>(line[k]);
        std::string shown =
            c >= 0x20 && c < 0x7F ? "'" + std::string(1, line[k]) + "'" : "byte 0x" + Hex(c, 2);
        return shown + std::string(msg::kFaultAtColumn) + std::to_string(k + 1) +
               std::string(msg::kFaultNotHex);
    }
    return {};
}

// Both positions must lie in the line and have passed NotHex, since Digit's -1 would be merged
// into the value unnoticed.
std::uint8_t ByteAt(std::string_view line, std::size_t at) {
    return static_cast<std::uint8_t>(Digit(line[at]) << 4 | Digit(line[at + 1]));
}

std::string LengthFault(std::uint8_t count, std::size_t size) {
    // Four characters stand outside the count, the "S", the type digit and the two count digits,
    // and each counted byte takes two: count 0x08 gives 2 * 8 + 4 = 20.
    return std::string(msg::kFaultCount) + Hex(count, 2) + std::string(msg::kFaultGives) +
           std::to_string(2u * count + 4) + std::string(msg::kFaultLineHas) + std::to_string(size);
}

// The checksum of a line whose digits and length are right; empty when it adds up.
std::string ChecksumFault(std::string_view line) {
    std::uint8_t sum = 0;
    // Starts at the count, which is part of the sum, and stops before the last pair, the checksum:
    // in a 12-character line the pairs at 2, 4, 6 and 8 are added.
    for (std::size_t at = 2; at + 2 < line.size(); at += 2)
        sum = static_cast<std::uint8_t>(sum + ByteAt(line, at));
    const std::uint8_t checksum = ByteAt(line, line.size() - 2);
    if (static_cast<std::uint8_t>(sum + checksum) == 0xFF) return {};
    return std::string(msg::kFaultChecksum) + Hex(checksum, 2) + std::string(msg::kFaultSumTo) +
           Hex(sum, 2) + " (0x" + Hex(static_cast<std::uint8_t>(0xFF - sum), 2) +
           std::string(msg::kFaultExpected);
}

std::string S2Fault(std::string_view line) {
    if (line.size() < kMinS2Record)
        return std::to_string(line.size()) + std::string(msg::kFaultTooShort);
    // The parser's order: the address field, the count, the length, then the data and
    // checksum digits, the checksum, the address limit.
    if (std::string f = NotHex(line, 4, 6); !f.empty()) return f;
    if (std::string f = NotHex(line, 2, 2); !f.empty()) return f;
    const std::uint8_t count = ByteAt(line, 2);
    // With at least 12 characters present, equality here also means count >= 4, so the subtraction
    // of 4 below cannot wrap.
    if (line.size() != 2u * count + 4) return LengthFault(count, line.size());
    if (std::string f = NotHex(line, 10, line.size() - 10); !f.empty()) return f;
    if (std::string f = ChecksumFault(line); !f.empty()) return f;
    const std::uint32_t address =
        static_cast<std::uint32_t>(ByteAt(line, 4)) << 16 | ByteAt(line, 6) << 8 | ByteAt(line, 8);
    // One past the last data byte. Address 0xFFFFFE with count 8 has 4 data bytes and ends at
    // 0x1000002, so the text names 0x1000001 as the last.
    const std::uint32_t end = address + count - 4u;
    if (end > kBlockAddressLimit)
        return std::string(msg::kFaultDataFrom) + Hex(address, 6) + std::string(msg::kFaultTo) +
               Hex(end - 1, 6) + std::string(msg::kFaultPastLimit);
    return {};
}

std::string SRecordFault(std::string_view line) {
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9')
        return std::string(msg::kFaultNotSRecord);
    // Indexed by the type digit; type 4 has no address bytes, so it needs room for the checksum
    // alone.
    constexpr std::uint8_t kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    if (std::string f = NotHex(line, 2, 2); !f.empty()) return f;
    const std::uint8_t count = ByteAt(line, 2);
    if (line.size() != 2u * count + 4) return LengthFault(count, line.size());
    // The extra 1 is the checksum byte: an S3 line needs a count of at least 5. A count of 0 fails
    // for each type, so the last pair is never the count itself.
    if (count < kAddressBytes[line[1] - '0'] + 1u)
        return std::string(msg::kFaultCount) + Hex(count, 2) + std::string(msg::kFaultNoRoom);
    if (std::string f = NotHex(line, 4, line.size() - 4); !f.empty()) return f;
    return ChecksumFault(line);
}

}  // namespace

std::string RecordFault(std::string_view line) {
    if (line.size() >= 2 && line[0] == 'S' && line[1] == '2') return S2Fault(line);
    return SRecordFault(line);
}

}  // namespace kovrin
