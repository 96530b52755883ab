// The device registry: which kind of device CreateFileA opens for a port name.
//
// Each entry maps a name prefix (compared ignoring ASCII case) to an opener; CreateFileA
// takes the entry with the longest prefix that the name begins with.  The programs register
// the system's serial devices with RegisterSystemDevices(); the in-memory test line
// (src/testing) registers "loop:" for the tests, benchmarks and fuzz targets that create
// one.  A released program therefore opens nothing but real devices.
//
// Thread safety: registering and opening may happen from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/portdevice.h"

namespace kovrin {

// Opens the device for a whole port name; nullptr when it cannot (missing, busy, refused).
using DeviceOpener = std::unique_ptr<PortDevice> (*)(const std::string& name);

// Registers (or replaces) the opener for names that begin with prefix.
void RegisterDevice(std::string_view prefix, DeviceOpener opener);

// The device for a port name, through the registry; nullptr when no prefix takes the name
// or its opener fails.
std::unique_ptr<PortDevice> OpenPortDevice(const std::string& name);

// Registers the system's serial devices: "COMn" names (COM1 to COM256; see the platform's
// file for the device each maps to), on POSIX systems device paths beginning with "/", and
// the remote ports "rfc2217://" and "socket://" (netdevice.h).
// Calling it again does nothing more.
void RegisterSystemDevices();

}  // namespace kovrin
