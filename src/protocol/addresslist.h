// Station address lists as the programs take them: addresses and ranges separated by
// commas, "3,5,10-12".  Pure: text in, addresses out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// The addresses in the order written, each once; nullopt for a malformed list, an empty
// one, a range running backwards or an address above `highest`.
std::optional<std::vector<std::uint8_t>> ParseAddressList(std::string_view text, int highest = 126);

// A file name for one station: every "%a" replaced by its address in decimal.
std::string ForStation(std::string name, int address);

}  // namespace kovrin
