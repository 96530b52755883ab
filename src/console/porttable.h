// The serial ports as the front ends show them: a table for a terminal (kovrin-batch
// --list-ports), and the items of a window's port list.
#pragma once

#include <string>
#include <string_view>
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

// What kovrin-batch calls a port in its output and in file names (%p): the device without
// "/dev/" and without its slashes ("/dev/ttyUSB3" -> "ttyUSB3", "/dev/pts/3" -> "pts3"),
// a name under /dev/serial/ by its last part, any other path by its last part, a COM name
// as it stands ("\\.\COM10" -> "COM10").  Never empty, never with a slash.
std::string PortShortName(std::string_view device);

// The short names of several ports, made distinct: a name met again gets "-2", "-3", ...
std::vector<std::string> PortShortNames(const std::vector<std::string>& devices);

// The name with every "%p" replaced by the port's short name.
std::string ForPort(std::string name, std::string_view shortName);

}  // namespace kovrin
