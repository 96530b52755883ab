// What the systems' port files share: the COMn names and the line a port is described by.
#include "platform/ports.h"

#include "platform/text.h"

namespace kovrin {

std::optional<unsigned> ComPortNumber(std::string_view name) {
    if (!StartsWithNoCase(name, "COM")) return std::nullopt;
    const std::string_view digits = name.substr(3);
    if (digits.empty() || digits.size() > 3 || digits[0] == '0') return std::nullopt;
    unsigned n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 256) return std::nullopt;
    return n;
}

std::string DescribePort(const PortInfo& port, const std::string& shown) {
    std::string line;
    for (const std::string* piece : {&port.byId, &port.device, &port.driver, &port.description}) {
        if (piece->empty() || (!shown.empty() && *piece == shown)) continue;
        if (!line.empty()) line += "  ";
        line += *piece;
    }
    return line;
}

}  // namespace kovrin
