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
    std::string comName;  // the "COMn" name that opens this port, or empty
};

// The n of a port name "COMn", COM1 to COM256 in any case, without leading zeros; nullopt
// for any other name.
std::optional<unsigned> ComPortNumber(std::string_view name);

// The device a port name opens.  On Linux "COMn" (any case) opens the device named by
// $KOVRIN_COMn when it is set, else /dev/ttyS<n-1>; every other name, and every name on
// Windows, opens the device of that name.
std::string PortDeviceOf(std::string_view name);

// Whether the name (filename.h) is that of a character device, so an argument
// naming it is a port rather than a file or a command line.  Systems without such names
// say false.
bool NamesCharacterDevice(std::string_view fileName);

// The lines of the programs' help that tell this system's port arguments, in the layout
// of the command-line language's other lines.
std::string_view PortArgumentHelp();

// One line for a port: the stable name when there is one, the device, the driver and the
// description, two blanks apart; unknown fields are left out, and so is the field equal to
// `shown` (the name a list already shows the port by).
std::string DescribePort(const PortInfo& port, const std::string& shown = {});

// The latency timer that a tty's sysfs directory tells (<sys>/class/tty/<name>, or
// <sys>/dev/char/<major>:<minor>), in ms; none when its driver has none.  Linux only.
std::optional<int> TtyLatencyTimer(const std::string& ttyDir);

// The ports found, ordered by device name (ttyS2 before ttyS10).
std::vector<PortInfo> ListPorts();

// The same with the system directories given, so tests can build a fake tree: sysRoot
// stands for "/sys", devRoot for "/dev".  Systems without such directories ignore them.
std::vector<PortInfo> ListPorts(const std::string& sysRoot, const std::string& devRoot);

}  // namespace kovrin
