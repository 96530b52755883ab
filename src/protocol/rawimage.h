// Raw binary images: the file's bytes placed one after another from a load address, which
// the file itself does not tell ("fw.bin@0x010000").
// Pure: text and sizes in, values out, or the rejection as an Exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kovrin {

// Throws "Adresa mimo 24 bitů: 0x<first>..0x<last>" when `size` bytes from `first` reach
// past 0xFFFFFF, the last address a block can carry; `size` 0 never does.
void CheckImageRange(std::uint64_t first, std::uint64_t size);

// A load address as written after "@" or given to --base: "0x" and hexadecimal digits
// (either case) or decimal digits, at most 0xFFFFFF.  None for anything else.
std::optional<std::uint32_t> ParseImageAddress(std::string_view text);

}  // namespace kovrin
