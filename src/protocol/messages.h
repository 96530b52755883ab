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

}  // namespace kovrin::msg
