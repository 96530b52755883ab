// Intel HEX records, one per text line:
//
//   ":" | count | offset (2 bytes, MSB first) | type | data x count | checksum
//
// in hexadecimal text, two characters a byte (0-9, A-F, a-f); the line is exactly
// 11 + 2 x count characters, nothing before the ":" or after the checksum, and all bytes
// after the ":" sum to 0 modulo 256.  Types: 00 data, 01 end of file (no data),
// 02 extended segment address and 04 extended linear address (two bytes each), 03 start
// segment address and 05 start linear address (four bytes each).
// Pure: text in, addresses and bytes out, or the rejection as an Exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kovrin {

inline constexpr std::size_t kMinIntelHexRecord = 11;  // count 0: ":" and five bytes

struct IntelHexRecord {
    enum Type : std::uint8_t {
        kData = 0x00,
        kEnd = 0x01,
        kExtendedSegment = 0x02,
        kStartSegment = 0x03,
        kExtendedLinear = 0x04,
        kStartLinear = 0x05,
    };
    std::uint8_t type = kData;
    std::uint16_t offset = 0;
    std::size_t count = 0;  // data bytes
    std::uint8_t data[0xFF];

    std::span<const std::uint8_t> bytes() const { return {data, count}; }
};

// Checks one line (without its line end) and returns its fields.  Throws Exception
// "Vadný řádek: " + the line when it does not begin with ":", holds a character that is
// no hexadecimal digit, is not as long as its count says, fails its checksum, has a type
// other than 00 to 05, or a count its type does not take (01: 0; 02, 04: 2; 03, 05: 4).
IntelHexRecord ParseIntelHexRecord(std::string_view line);

// The line is a record ParseIntelHexRecord takes.
bool IsIntelHexRecord(std::string_view line);

// The lines of one Intel HEX image, in order: where each data record's bytes go.
//
// A data record's address is its offset on top of the last extended address: segment
// (02: the value x 16; the offset wraps within its 64 KiB, so one record may give two
// pieces) or linear (04: the value x 65536; no wrap).  Before either the base is 0.  Start
// records (03, 05) name where a processor would begin; nothing here runs one, so they
// give no data.  The end record (01) ends the image: after it only empty lines may follow,
// so that two images joined into one file are found out instead of half loaded.  Empty
// lines before it are passed over.
class IntelHexImage {
  public:
    struct Piece {
        std::uint32_t address = 0;  // of the piece's first byte
        std::span<const std::uint8_t> bytes;
    };

    // Takes the next line; the pieces its data go to (none, one or two), valid until the
    // next call.  Throws as ParseIntelHexRecord, "Vadný řádek: " + the line for a line
    // after the end record, and "Adresa mimo 24 bitů: 0x<first>..0x<last>" for data that
    // would reach past 0xFFFFFF (what a block can address).
    std::span<const Piece> Take(std::string_view line);

    bool Ended() const { return ended_; }
    // At the end of the file: throws "Chybí koncový záznam :00000001FF" when the end record
    // has not come (a file cut short).
    void Finish() const;

  private:
    IntelHexRecord record_;
    Piece pieces_[2];
    std::uint32_t base_ = 0;
    bool segment_ = false;  // base_ from an 02 record: offsets wrap within 64 KiB
    bool ended_ = false;
};

}  // namespace kovrin
