// The serial ports as Windows knows them.
//
// The devices of the Ports class (SetupAPI) that have a "PortName" of the form COMn give
// the friendly name ("USB Serial Port (COM3)"), the maker, the driver's service and, for
// USB devices, the vendor and product id from the hardware id ("USB\VID_0403&PID_6001").
// Ports that no such device owns (some virtual port drivers, Wine's ports) are taken from
// the registry's list of serial devices, HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, by name only.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace kovrin {

namespace {

bool IsComName(const std::wstring& name) {
    return ComPortNumber(WideToUtf8(name)).has_value();
}

unsigned ComNumber(const std::string& name) {
    return ComPortNumber(name).value_or(0);
}

std::wstring Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                             reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                             nullptr))
        return {};
    // REG_MULTI_SZ (hardware ids): the first string.
    return buffer;
}

// The port device's parameters: its "PortName" and, for drivers that have one (FTDI's),
// its "LatencyTimer" in ms.
struct DeviceParameters {
    std::wstring portName;
    std::optional<int> latencyTimerMs;
};

DeviceParameters Parameters(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    DeviceParameters parameters;
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer - 2;
    DWORD type = 0;
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                           &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        parameters.portName = buffer;
    DWORD latency = 0;
    size = sizeof latency;
    if (::RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&latency),
                           &size) == ERROR_SUCCESS &&
        type == REG_DWORD && latency <= 255)
        parameters.latencyTimerMs = static_cast<int>(latency);
    ::RegCloseKey(key);
    return parameters;
}

// "USB\VID_0403&PID_6001&REV_0600" -> "0403:6001"; empty for other buses.
std::string VendorProduct(const std::wstring& hardwareId) {
    const auto vid = hardwareId.find(L"VID_");
    const auto pid = hardwareId.find(L"PID_");
    if (vid == std::wstring::npos || pid == std::wstring::npos) return {};
    return WideToUtf8(hardwareId.substr(vid + 4, 4)) + ":" +
           WideToUtf8(hardwareId.substr(pid + 4, 4));
}

void AddDevicePorts(std::vector<PortInfo>& ports) {
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const DeviceParameters parameters = Parameters(set, device);
        if (!IsComName(parameters.portName)) continue;  // printer ports and the like
        PortInfo port;
        port.device = WideToUtf8(parameters.portName);
        port.latencyTimerMs = parameters.latencyTimerMs;
        port.comName = port.device;
        port.description = WideToUtf8(Property(set, device, SPDRP_FRIENDLYNAME));
        if (port.description.empty())
            port.description = WideToUtf8(Property(set, device, SPDRP_DEVICEDESC));
        port.maker = WideToUtf8(Property(set, device, SPDRP_MFG));
        port.driver = WideToUtf8(Property(set, device, SPDRP_SERVICE));
        port.vendorProduct = VendorProduct(Property(set, device, SPDRP_HARDWAREID));
        ports.push_back(std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

void AddRegistryPorts(std::vector<PortInfo>& ports) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD valueNameSize = 255;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - 2;
        DWORD type = 0;
        const LONG r = ::RegEnumValueW(key, i, valueName, &valueNameSize, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ || !IsComName(data)) continue;
        const std::string name = WideToUtf8(data);
        const bool known = std::any_of(ports.begin(), ports.end(),
                                       [&](const PortInfo& p) { return p.device == name; });
        if (known) continue;
        PortInfo port;
        port.device = name;
        port.comName = name;
        ports.push_back(std::move(port));
    }
    ::RegCloseKey(key);
}

}  // namespace

std::vector<PortInfo> ListPorts(const std::string& /*sysRoot*/, const std::string& /*devRoot*/) {
    return ListPorts();
}

std::vector<PortInfo> ListPorts() {
    std::vector<PortInfo> ports;
    AddDevicePorts(ports);
    AddRegistryPorts(ports);
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return ComNumber(a.device) < ComNumber(b.device);
    });
    return ports;
}

std::string PortDeviceOf(std::string_view name) {
    return std::string(name);
}

// Windows has no device files to look at: its devices are reached as COMn or "\\.\NAME".
bool NamesCharacterDevice(std::string_view /*fileName*/) {
    return false;
}

std::string_view PortArgumentHelp() {
    return "  COM1..COM256       port (USB adapters are mostly COM3 and above)\n"
           "  \\\\.\\NAME            port: a device by its full name\n";
}

}  // namespace kovrin
