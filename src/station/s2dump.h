// The station's memory as Motorola S2 records (24-bit addresses), the form in which images
// reach the loader.  Pure text in, text out; the program reads and writes the files.
//
// Writing: present bytes in ascending address order, records of up to 32 data bytes, a new
// record at every gap, then the terminator S804000000FB.
// Reading: every S2 line is checked (length from its count, checksum, hexadecimal digits)
// and its data bytes stored, a later record overwriting an earlier one; other lines (S0,
// S8, blanks, comments) are skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "station/memory.h"

namespace kovrin::station {

inline constexpr std::size_t kDumpRecordBytes = 32;
inline constexpr std::string_view kS2Terminator = "S804000000FB";

// The records, each line ended by a line feed.
std::string FormatS2(const SparseMemory& memory);

// Throws kovrin::Exception naming the 1-based line of the first malformed S2 record.
SparseMemory ParseS2(std::string_view text);

}  // namespace kovrin::station
