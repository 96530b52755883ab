// The serial ports as Linux shows them in sysfs.
//
// Every tty device is a directory in <sys>/class/tty.  A serial port is one with a
// `device` link (virtual consoles, ptmx and the like have none) and a node in <dev>.
//
// Which ttyS ports are real: the 8250 driver registers its legacy ports (ttyS0..ttyS3 by
// default) whether or not a UART answers there.  Every port of the kernel's serial core
// has a `type` attribute with the UART type found at probe time, 0 (PORT_UNKNOWN) when
// none was.  So a port with a `type` of 0 is left out, and so is one whose `type` cannot
// be read as a number; a tty without the attribute is not a serial-core port (USB
// adapters, modems) and is listed.
//
// The driver: since Linux 6.5 the serial core puts a port and a controller device of its
// own ("serial-base" bus, drivers "port" and "ctrl") between the UART and its tty; the
// driver named is the first one up the device chain that is not on that bus.
//
// USB ports: the tty's device is a USB interface or a child of one; the USB device above
// it holds idVendor, idProduct, manufacturer, product and serial.
//
// Stable names: the links in <dev>/serial/by-id that resolve to the port's node.
//
// The latency timer: drivers that have one (ftdi_sio) expose `latency_timer`, in ms, on the
// usb-serial port device (the tty's `device`); some trees have it one level up.
//
// COM names: "COMn" opens $KOVRIN_COMn when set, else ttyS<n-1>; a port's COM name is the
// first n whose device resolves to the port's node.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/ports.h"
#include "platform/text.h"

namespace kovrin {

namespace fs = std::filesystem;

namespace {

// How far up the device chain a USB device or a driver is looked for.
constexpr int kMaxClimb = 8;

// The first line of a sysfs attribute, without trailing blanks; empty when unreadable.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// The last part of where a link points ("ftdi_sio" for .../drivers/ftdi_sio); empty
// when it is no link.
std::string LinkName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? fs::path() : real;
}

// The serial core's verdict on a port: false when it has a `type` attribute that does not
// name a UART.
bool UartPresent(const fs::path& ttyDir) {
    std::error_code ec;
    if (!fs::exists(ttyDir / "type", ec)) return true;
    const std::string type = ReadAttribute(ttyDir / "type");
    if (type.empty() || !std::all_of(type.begin(), type.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return false;
    return std::stoul(type.substr(0, 9)) != 0;
}

std::string Driver(const fs::path& device) {
    fs::path dir = device;
    for (int i = 0; i < kMaxClimb && !dir.empty() && dir != dir.root_path(); ++i) {
        if (LinkName(dir / "subsystem") != "serial-base") return LinkName(dir / "driver");
        dir = dir.parent_path();
    }
    return {};
}

void AddUsb(const fs::path& device, PortInfo& port) {
    fs::path dir = device;
    std::error_code ec;
    for (int i = 0; i < kMaxClimb && !dir.empty() && dir != dir.root_path(); ++i) {
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
            port.vendorProduct =
                ReadAttribute(dir / "idVendor") + ":" + ReadAttribute(dir / "idProduct");
            port.maker = ReadAttribute(dir / "manufacturer");
            port.product = ReadAttribute(dir / "product");
            port.serial = ReadAttribute(dir / "serial");
            return;
        }
        dir = dir.parent_path();
    }
}

// The 8250 family's type numbers, as the serial core numbers them.
std::string UartName(const std::string& type) {
    static const std::map<std::string, std::string> names = {
        {"1", "8250"},   {"2", "16450"}, {"3", "16550"},   {"4", "16550A"},
        {"5", "Cirrus"}, {"6", "16650"}, {"7", "16650V2"}, {"8", "16750"},
    };
    const auto it = names.find(type);
    return it != names.end() ? it->second + " UART" : "UART type " + type;
}

std::string Describe(const PortInfo& port, const fs::path& ttyDir) {
    std::string text;
    const auto add = [&text](const std::string& piece) {
        if (piece.empty()) return;
        if (!text.empty()) text += ' ';
        text += piece;
    };
    if (!port.vendorProduct.empty()) {
        add(port.maker);
        add(port.product);
        add(port.vendorProduct);
        if (!port.serial.empty()) add("serial " + port.serial);
        return text;
    }
    const std::string type = ReadAttribute(ttyDir / "type");
    if (!type.empty()) add(UartName(type));
    return text;
}

// Resolved device node -> its by-id name (the first in name order when there are several).
std::map<fs::path, std::string> StableNames(const fs::path& byIdDir) {
    std::map<fs::path, std::string> names;
    std::error_code ec;
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator(byIdDir, ec)) links.push_back(entry.path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        const fs::path target = Resolved(link);
        if (!target.empty()) names.emplace(target, link.string());
    }
    return names;
}

constexpr unsigned kMaxComNumber = 256;

// The device "COMn" opens, with dev standing for "/dev".
std::string ComDevice(unsigned n, const fs::path& dev) {
    const std::string var = "KOVRIN_COM" + std::to_string(n);
    if (const char* path = std::getenv(var.c_str()); path && *path) return path;
    return (dev / ("ttyS" + std::to_string(n - 1))).string();
}

// The COM name that opens the node, or empty.
std::string ComNameOf(const fs::path& node, const fs::path& dev) {
    const fs::path real = Resolved(node);
    if (real.empty()) return {};
    for (unsigned n = 1; n <= kMaxComNumber; ++n)
        if (Resolved(ComDevice(n, dev)) == real) return "COM" + std::to_string(n);
    return {};
}

// "ttyS10" -> ("ttyS", 10, ...), so that ttyS2 comes before ttyS10.
auto SortKey(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::string stem = name.substr(0, digits);
    const std::string number = name.substr(digits);
    return std::make_tuple(stem, number.size(), number);
}

}  // namespace

std::optional<int> TtyLatencyTimer(const std::string& ttyDir) {
    const fs::path dir(ttyDir);
    for (const char* where : {"device/latency_timer", "device/../latency_timer"}) {
        const std::string text = ReadAttribute(dir / where);
        if (text.empty() || text.size() > 6 ||
            !std::all_of(text.begin(), text.end(),
                         [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        return std::stoi(text);
    }
    return std::nullopt;
}

std::vector<PortInfo> ListPorts(const std::string& sysRoot, const std::string& devRoot) {
    const fs::path classDir = fs::path(sysRoot) / "class" / "tty";
    const fs::path dev(devRoot);
    const std::map<fs::path, std::string> stable = StableNames(dev / "serial" / "by-id");

    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(classDir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });

    std::vector<PortInfo> ports;
    for (const std::string& name : names) {
        const fs::path ttyDir = classDir / name;
        const fs::path device = Resolved(ttyDir / "device");
        const fs::path node = dev / name;
        if (device.empty() || !fs::exists(node, ec) || !UartPresent(ttyDir)) continue;

        PortInfo port;
        port.device = node.string();
        const auto id = stable.find(Resolved(node));
        if (id != stable.end()) port.byId = id->second;
        port.driver = Driver(device);
        AddUsb(device, port);
        port.description = Describe(port, ttyDir);
        port.latencyTimerMs = TtyLatencyTimer(ttyDir.string());
        port.comName = ComNameOf(node, dev);
        ports.push_back(std::move(port));
    }
    return ports;
}

std::vector<PortInfo> ListPorts() {
    return ListPorts("/sys", "/dev");
}

std::string PortDeviceOf(std::string_view name) {
    std::string_view bare = name;
    if (bare.starts_with("\\\\.\\")) bare.remove_prefix(4);
    if (const std::optional<unsigned> n = ComPortNumber(bare)) return ComDevice(*n, "/dev");
    return std::string(name);
}

bool NamesCharacterDevice(std::string_view fileName) {
    if (fileName.empty()) return false;
    std::error_code ec;
    return fs::is_character_file(NativeFileName(fileName), ec);
}

std::string_view PortArgumentHelp() {
    return "  COM1..COM256       port: COMn opens $KOVRIN_COMn, or /dev/ttyS<n-1>\n"
           "  /dev/NAME          port: a serial device (/dev/ttyUSB0, /dev/serial/by-id/...);\n"
           "                     so is any other name of a character device\n";
}

}  // namespace kovrin
