// S2 records: Motorola S-records with 24-bit addresses, one per text line.
//
//   S2 | count | address (3 bytes, MSB first) | data x (count - 4) | checksum
//
// in hexadecimal text, two characters a byte (0-9, A-F, a-f); the line is exactly
// 2 x count + 4 characters, nothing before the "S2" or after the checksum, and count +
// address + data + checksum bytes sum to 0xFF modulo 256.
// Pure: text in, address and bytes out, or the rejection as an Exception; and the record
// for an address and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kovrin {

inline constexpr std::size_t kMinS2Record = 12;      // count 4: no data
inline constexpr std::size_t kMaxS2Data = 0xFF - 4;  // the largest count byte less the rest

struct S2Record {
    std::uint32_t address = 0;  // of the first data byte
    std::size_t count = 0;      // data bytes
    std::uint8_t data[kMaxS2Data];

    std::span<const std::uint8_t> bytes() const { return {data, count}; }
};

// Checks one line (without its line end) and returns its address and data.  Throws
// Exception "Vadný řádek: " + the line when it is too short, is not "S2", has the wrong
// length or checksum, or its data would run past the 24 bits a block can address; a field
// that is not hexadecimal fails first, with "'0x<field>' is not a valid integer value"
// (address, then count, then the data and checksum in order).
S2Record ParseS2Record(std::string_view line);

// Checks any S-record line ("S" and a type digit 0 to 9): hexadecimal fields, the length
// its count gives, room for its type's address, and the checksum.  Throws as ParseS2Record.
void CheckSRecord(std::string_view line);

// The record for bytes from address, in upper-case digits: count 4 + bytes.size(), so at
// most kMaxS2Data bytes.
std::string FormatS2Record(std::uint32_t address, std::span<const std::uint8_t> bytes);

}  // namespace kovrin
