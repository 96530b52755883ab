// The system's serial devices on POSIX systems: termios devices.
//
// Port names:
//   "COMn"        (COM1 to COM256) the device named by the environment variable
//                 KOVRIN_COMn, else /dev/ttyS(n-1); "com3" and "\\.\COM3" work too.  The
//                 variable may name anything the registry opens.
//   "/..."        a device path
//   "rfc2217://HOST:PORT", "socket://HOST:PORT"   a port on a device server (netdevice.h)
#include <optional>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/netdevice.h"
#include "platform/ports.h"
#include "platform/termios_device.h"

namespace kovrin {

namespace {

// The name that a "COMn" name stands for, or empty when the name is not one.
std::string ComDevicePath(std::string_view name) {
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (!ComPortNumber(name)) return {};
    return PortDeviceOf(name);
}

std::unique_ptr<PortDevice> OpenPath(const std::string& path) {
    return TermiosDevice::Open(path);
}

std::unique_ptr<PortDevice> OpenCom(const std::string& name) {
    const std::string path = ComDevicePath(name);
    // One step only: a variable naming another COM port opens nothing.
    if (path.empty() || !ComDevicePath(path).empty()) return nullptr;
    return OpenPortDevice(path);
}

}  // namespace

void RegisterSystemDevices() {
    RegisterDevice("COM", OpenCom);
    RegisterDevice("\\\\.\\", OpenCom);
    RegisterDevice("/", OpenPath);
    RegisterNetworkDevices();
}

}  // namespace kovrin
