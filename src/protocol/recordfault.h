// Why an S-record line is refused, in words a technician reads: the parser (srecord.h)
// only says that it is ("Vadný řádek: ..."), the run log keeps that text, and the front
// ends add the reason from here.  Pure: a line in, a text out.
#pragma once

#include <string>
#include <string_view>

namespace kovrin {

// The first fault of the line by the rules ParseS2Record (a line that begins with "S2")
// or CheckSRecord (any other) applies, in the order they find it, e.g.
//   "checksum 0x3C, the record's bytes sum to 0x3D (0xC2 expected)"
//   "count 0x08 gives 20 characters, the line has 19"
//   "'G' at column 7 is no hexadecimal digit"
//   "data from 0xFFFFFE to 0x1000001 run past 0xFFFFFF, the last address a block reaches"
// Columns count from 1.  Empty when the parser takes the line.  ASCII.
std::string RecordFault(std::string_view line);

}  // namespace kovrin
