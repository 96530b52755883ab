// The serial ports as a table for a terminal (kovrin-batch --list-ports): a header line,
// then one line a port, the columns aligned.
#pragma once

#include <string>
#include <vector>

#include "platform/ports.h"

namespace kovrin {

// NAME (the stable /dev/serial/by-id name), DEVICE, DRIVER, LATENCY (the adapter's latency
// timer) and DESCRIPTION, two blanks apart; "-" where the system does not tell.  Each line
// ends with "\n"; the texts are the system's (UTF-8 on Linux).  Empty for no port.
std::string FormatPortTable(const std::vector<PortInfo>& ports);

}  // namespace kovrin
