// Texts of the protocol codecs, as code-page-1250 bytes.
#pragma once

#include <string_view>

#include "platform/cp1250.h"
#include "platform/messages.h"  // kNotValidInteger, which a bad hexadecimal field fails with

namespace kovrin::msg {

inline constexpr std::string_view kBadLine = CP1250("Vadný řádek: ");
// Image data that a block cannot address; the range "0x<first>..0x<last>" follows.
inline constexpr std::string_view kBeyond24Bits = CP1250("Adresa mimo 24 bitů: 0x");
// An Intel HEX file that ends without its end record: cut short.
inline constexpr std::string_view kNoEndRecord = CP1250("Chybí koncový záznam :00000001FF");

// Why a record line is bad (recordfault.h), for the front ends: pieces between the
// numbers, ASCII.
inline constexpr std::string_view kFaultTooShort =
    " characters, too short for an S2 record (at least 12)";
inline constexpr std::string_view kFaultNotSRecord = "not an S-record (S0 to S9)";
inline constexpr std::string_view kFaultAtColumn = " at column ";
inline constexpr std::string_view kFaultNotHex = " is no hexadecimal digit";
inline constexpr std::string_view kFaultCount = "count 0x";
inline constexpr std::string_view kFaultGives = " gives ";
inline constexpr std::string_view kFaultLineHas = " characters, the line has ";
inline constexpr std::string_view kFaultNoRoom = " leaves no room for the record's address";
inline constexpr std::string_view kFaultChecksum = "checksum 0x";
inline constexpr std::string_view kFaultSumTo = ", the record's bytes sum to 0x";
inline constexpr std::string_view kFaultExpected = " expected)";
inline constexpr std::string_view kFaultDataFrom = "data from 0x";
inline constexpr std::string_view kFaultTo = " to 0x";
inline constexpr std::string_view kFaultPastLimit =
    " run past 0xFFFFFF, the last address a block reaches";

}  // namespace kovrin::msg
