// Texts of the platform layer, as code-page-1250 bytes.  These come from the platform and
// stay English; "%s" marks where the argument goes.
#pragma once

#include <string>
#include <string_view>

#include "cp1250.h"

namespace kovrin::msg {

inline constexpr std::string_view kCannotOpenFile = CP1250("Cannot open file %s");
inline constexpr std::string_view kCannotCreateFile = CP1250("Cannot create file %s");
inline constexpr std::string_view kNotValidInteger = CP1250("'%s' is not a valid integer value");
inline constexpr std::string_view kNotSuspended = CP1250("Not suspended!");

// The pattern with its first "%s" replaced by the argument.
inline std::string WithArg(std::string_view pattern, std::string_view arg) {
    std::string out(pattern);
    if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace kovrin::msg
