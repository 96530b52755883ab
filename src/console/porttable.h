// The serial ports as the front ends show them: a table for a terminal (kovrin-batch
// --list-ports), and the items of a window's port list.
#pragma once

#include <string>
#include <vector>

#include "platform/ports.h"

namespace kovrin {

// NAME (the stable /dev/serial/by-id name), DEVICE, DRIVER, LATENCY (the adapter's latency
// timer) and DESCRIPTION, two blanks apart; "-" where the system does not tell.  Each line
// ends with "\n"; the texts are the system's (UTF-8 on Linux).  Empty for no port.
std::string FormatPortTable(const std::vector<PortInfo>& ports);

// One item of a window's port list: the name it shows and opens (the COM name, else the
// stable name, else the device) and what the system tells of the port (DescribePort), in
// the system's texts.
struct PortItem {
    std::string name;
    std::string description;
};

// The items of the ports found: COM names first, by number; the rest in the enumerator's
// order.
std::vector<PortItem> PortItems(std::vector<PortInfo> ports);

}  // namespace kovrin
