// The station's text commands (the command set is listed in station.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "station/memory.h"

namespace kovrin::station {

inline constexpr std::size_t kMaxReadCount = 100;

// The reply text to a command (without its line end); nullopt when the command gets no
// reply ("G:").
std::optional<std::string> AnswerCommand(std::string_view command, SparseMemory& memory);

}  // namespace kovrin::station
