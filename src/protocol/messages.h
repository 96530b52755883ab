// Texts of the protocol codecs, as code-page-1250 bytes.
#pragma once

#include <string_view>

#include "platform/cp1250.h"
#include "platform/messages.h"  // kNotValidInteger, which a bad hexadecimal field fails with

namespace kovrin::msg {

inline constexpr std::string_view kBadLine = CP1250("Vadný řádek: ");

}  // namespace kovrin::msg
