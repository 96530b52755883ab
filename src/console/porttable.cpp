/*
 * Turns the list of ports found into what users see: a padded text table, list items for a window,
 * and short names fit for file names. Table rows are built first and measured second, since a
 * column's width depends on its longest cell, heading included. Short names are made one at a time
 * by PortShortName; PortShortNames then makes them distinct, and ForPort puts one into a name.
 */
#include "console/porttable.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kovrin {

namespace {

constexpr std::size_t kColumns = 5;
using Row = std::array<std::string, kColumns>;

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

Row RowOf(const PortInfo& port) {
    const std::string latency =
        port.latencyTimerMs ? std::to_string(*port.latencyTimerMs) + " ms" : "";
    return {OrDash(port.byId), OrDash(port.device), OrDash(port.driver), OrDash(latency),
            OrDash(port.description)};
}

}  // namespace

std::string FormatPortTable(const std::vector<PortInfo>& ports) {
    if (ports.empty()) return {};
    std::vector<Row> rows = {{"NAME", "DEVICE", "DRIVER", "LATENCY", "DESCRIPTION"}};
    for (const PortInfo& port : ports) rows.push_back(RowOf(port));
    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            line += row[c];
            // The last column is left unpadded, so no blanks trail; in a 7-wide column "-" gets 7
            // - 1 + 2 = 8 blanks.
            if (c + 1 < kColumns) line += std::string(width[c] - row[c].size() + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

std::vector<PortItem> PortItems(std::vector<PortInfo> ports) {
    static constexpr unsigned kNoCom = 1000;  // sorts after every COM number
    // Ports without a COM number all tie at kNoCom, so only a stable sort keeps their order.
    std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return ComPortNumber(a.comName).value_or(kNoCom) <
               ComPortNumber(b.comName).value_or(kNoCom);
    });
    std::vector<PortItem> items;
    for (const PortInfo& port : ports) {
        const std::string& name = !port.comName.empty() ? port.comName
                                  : !port.byId.empty()  ? port.byId
                                                        : port.device;
        items.push_back({name, DescribePort(port, name)});
    }
    return items;
}

std::string PortShortName(std::string_view device) {
    std::string_view name = device;
    // /dev/serial/ is tested first because it also begins with /dev/, whose branch would keep the
    // directory names.
    if (name.starts_with("/dev/serial/") || !name.starts_with("/dev/")) {
        const std::size_t slash = name.find_last_of("/\\");
        if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    } else {
        name.remove_prefix(5);
    }
    std::string text;
    for (const char c : name)
        if (c != '/') text += c;
    return text.empty() ? std::string("port") : text;
}

std::vector<std::string> PortShortNames(const std::vector<std::string>& devices) {
    std::vector<std::string> names;
    for (const std::string& device : devices) {
        const std::string base = PortShortName(device);
        std::string name = base;
        // Names already given count too: "a-2", "a", "a" become "a-2", "a", "a-3".
        for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
            name = base + "-" + std::to_string(n);
        names.push_back(name);
    }
    return names;
}

std::string ForPort(std::string name, std::string_view shortName) {
    // The search resumes behind the inserted text, so a short name holding "%p" cannot make the
    // loop endless.
    for (std::size_t at = name.find("%p"); at != std::string::npos;
         at = name.find("%p", at + shortName.size()))
        name.replace(at, 2, shortName);
    return name;
}

}  // namespace kovrin
