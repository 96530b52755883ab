// The serial ports of this machine, for the window's port list and `kovrin-batch
// --list-ports`.  One interface; the system's implementation is chosen by CMake
// (ports_linux.cpp reads sysfs).
//
// Thread contract: none shared; each call looks at the system afresh (a port plugged in
// since the last call is found) and may take a few milliseconds, so call it when a list is
// about to be shown, not on a timer.  Nothing here opens a port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// What the system tells about one port.  Fields it does not know are empty.
struct PortInfo {
    std::string device;         // the name the port is opened by: "/dev/ttyUSB0"
    std::string byId;           // a stable name for the same port: "/dev/serial/by-id/usb-..."
    std::string vendorProduct;  // a USB port's vendor and product id: "0403:6001"
    std::string maker;          // a USB port's manufacturer text
    std::string product;        // a USB port's product text
    std::string serial;         // a USB port's serial number
    std::string driver;         // the kernel driver: "ftdi_sio", "cdc_acm", "serial"
    std::string description;    // one line for people: the USB texts and ids, or the UART
    // A USB adapter's latency timer: how long it holds received bytes before it sends a
    // part-filled packet to the host (16 ms by default on FTDI chips).  Only drivers that
    // expose it give it (Linux: the port's `latency_timer` attribute; Windows: the port
    // device's "LatencyTimer" value).
    std::optional<int> latencyTimerMs;
};

// The n of a port name "COMn", COM1 to COM256 in any case, without leading zeros; nullopt
// for any other name.
std::optional<unsigned> ComPortNumber(std::string_view name);

// One line for a port: the stable name when there is one, the device, the driver and the
// description, two blanks apart; unknown fields are left out, and so is the field equal to
// `shown` (the name a list already shows the port by).
std::string DescribePort(const PortInfo& port, const std::string& shown = {});

// The ports found, ordered by device name (ttyS2 before ttyS10).
std::vector<PortInfo> ListPorts();

// The same with the system directories given, so tests can build a fake tree: sysRoot
// stands for "/sys", devRoot for "/dev".  Systems without such directories ignore them.
std::vector<PortInfo> ListPorts(const std::string& sysRoot, const std::string& devRoot);

}  // namespace kovrin
