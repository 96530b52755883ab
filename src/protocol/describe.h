// One-line descriptions of telegrams for the telegram trace: what the bytes on the line
// are, read with the codecs of this folder.  Pure: bytes in, text out.  Texts the station
// or the worker carry stay code-page-1250 bytes; control bytes, '"' and '\' inside them are
// shown as \xNN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kovrin {

// A whole telegram as the line carries it (start delimiter to end delimiter), e.g.
//   SD2 DA=127 SA=100 FC=0x47 F5 text "I000000"
//   SD2 DA=127 SA=100 FC=0x47 F5 s-block 0x000400, 128 bytes
//   SD2 DA=100 SA=127 FC=0x07 F5 text "*000400"
//   SD1 DA=100 SA=127 FC=0x08
//   SC
// Payloads that are neither text nor block are given by FC and their length.
std::string DescribeTelegram(std::span<const std::uint8_t> telegram);

// Bytes the receiver read and dropped: why they are not a telegram.  "noise" for bytes that
// cannot start one; for a telegram's head: "incomplete" (the line fell silent before its
// end), "bad head" (LE differs from LEr, the fourth byte is not 0x68, LE out of 3..249),
// "bad check" (FCS or end delimiter); "line error" for a whole valid telegram spoilt by a
// character error reported after its last byte.
std::string DescribeDropped(std::span<const std::uint8_t> bytes);

// "1 byte", "n bytes".
std::string ByteCount(std::size_t count);

// The bytes as upper-case hexadecimal pairs apart by blanks: "68 04 04 68".
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace kovrin
