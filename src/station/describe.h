// One-line descriptions of requests and replies for the station's log, in UTF-8 (text from
// the line is code page 1250; control bytes are shown as \xNN).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "station/station.h"

namespace kovrin::station {

std::string DescribeRequest(std::span<const std::uint8_t> payload);
// The same for a payload already classified (request is Classify(payload)).
std::string DescribeRequest(const Request& request, std::span<const std::uint8_t> payload);
std::string DescribeReply(std::span<const std::uint8_t> payload);

}  // namespace kovrin::station
