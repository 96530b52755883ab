/*
 * Reads, checks and writes S-record lines. Both readers keep a running 8-bit sum over count,
 * address, data and checksum and accept the line only at 0xFF; the writer appends the complement
 * of its own sum, which makes that total come out. Digits go through a table lookup first, and
 * HexField is called for a data or checksum pair only when the lookup fails, to raise its message.
 */
#include "protocol/srecord.h"

#include <array>
#include <string>
#include <utility>

#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/messages.h"
#include "protocol/recordtext.h"

namespace kovrin {

namespace {

using record::Reject;

// Two digits at `at`; anything else fails as HexField does, with its message.
std::uint8_t HexByte(std::string_view line, std::size_t at) {
    const int value = record::HexPair(line, at);
    if (value < 0) return static_cast<std::uint8_t>(HexField(line.substr(at, 2)));
    return static_cast<std::uint8_t>(value);
}

void PutHex(std::string& out, std::uint8_t b) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
}

}  // namespace

S2Record ParseS2Record(std::string_view line) {
    if (line.size() < kMinS2Record) Reject(line);
    if (line[0] != 'S' || line[1] != '2') Reject(line);
    S2Record record;
    record.address = HexField(line.substr(4, 6));
    const std::uint32_t count = HexField(line.substr(2, 2));
    const std::uint32_t address = record.address;
    // The cast keeps the low byte, so each shifted copy contributes one address byte: 0x010203
    // adds 03 + 02 + 01.
    std::uint8_t sum =
        static_cast<std::uint8_t>(address + (address >> 8) + (address >> 16) + count);
    // The line has at least 12 characters, so a match also proves count >= 4 and the next
    // subtraction cannot wrap. A two-digit count is at most 255, which leaves at most 251 data
    // bytes, the size of record.data.
    if (line.size() != 2 * count + 4) Reject(line);

    record.count = count - 4;
    for (std::size_t k = 0; k < record.count; ++k) {
        record.data[k] = HexByte(line, 10 + 2 * k);
        sum = static_cast<std::uint8_t>(sum + record.data[k]);
    }
    sum = static_cast<std::uint8_t>(sum + HexByte(line, 10 + 2 * record.count));
    if (sum != 0xFF) Reject(line);
    // Past 0xFFFFFF the block's 24-bit address would put the data somewhere else.
    if (address + record.count > kBlockAddressLimit) Reject(line);
    return record;
}

void CheckSRecord(std::string_view line) {
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9') Reject(line);
    // Address bytes by type: S0/S1/S5/S9 two, S2/S6/S8 three, S3/S7 four.
    constexpr std::uint8_t kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const std::uint8_t count = HexByte(line, 2);
    if (line.size() != 2u * count + 4 || count < kAddressBytes[line[1] - '0'] + 1u) Reject(line);
    // The loop starts behind the count field, so the count enters the sum here. The length check
    // has made the line even, so reading in pairs ends exactly at its end.
    std::uint8_t sum = count;
    for (std::size_t at = 4; at < line.size(); at += 2)
        sum = static_cast<std::uint8_t>(sum + HexByte(line, at));
    if (sum != 0xFF) Reject(line);
}

std::string FormatS2Record(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    const auto count = static_cast<std::uint8_t>(bytes.size() + 4);
    const std::uint8_t head[] = {count, static_cast<std::uint8_t>(address >> 16),
                                 static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address)};
    std::string line = "S2";
    // The text takes 2 characters for "S2" and 2 for each of bytes.size() + 5 bytes (count,
    // address, data, checksum), so the appends stay within the reservation.
    line.reserve(4 + 2 * (bytes.size() + 5));
    unsigned sum = 0;
    for (std::uint8_t b : head) {
        sum += b;
        PutHex(line, b);
    }
    for (std::uint8_t b : bytes) {
        sum += b;
        PutHex(line, b);
    }
    // Sum and complement give 0xFF in the low byte: 0x3D is followed by 0xC2.
    PutHex(line, static_cast<std::uint8_t>(~sum));
    return line;
}

}  // namespace kovrin
