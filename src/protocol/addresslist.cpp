#include "protocol/addresslist.h"

#include <algorithm>
#include <charconv>

namespace kovrin {

namespace {

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseAddressList(std::string_view text, int highest) {
    std::vector<std::uint8_t> out;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = Number(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : Number(item.substr(dash + 1));
        if (!first || !last || *first < 0 || *last > highest || *first > *last) return std::nullopt;
        for (int a = *first; a <= *last; ++a)
            if (std::ranges::count(out, a) == 0) out.push_back(static_cast<std::uint8_t>(a));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string ForStation(std::string name, int address) {
    for (auto at = name.find("%a"); at != std::string::npos; at = name.find("%a", at))
        name.replace(at, 2, std::to_string(address));
    return name;
}

}  // namespace kovrin
