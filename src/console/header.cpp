/*
 * Puts together the opening lines of the run log, each function returning one finished line as a
 * string. The functions share no state and don't depend on each other's order; the caller supplies
 * the values, except the version, which is the macro KOVRIN_VERSION. FormatSystemLine also returns
 * a warning flag beside its text, and PortLine looks up the device behind the port's name.
 */
#include "console/header.h"

#include "console/messages.h"
#include "engine/comsettings.h"
#include "platform/hostfacts.h"
#include "platform/ports.h"
#include "platform/text.h"

namespace kovrin {

namespace {

// Keeps a value without a text of its own readable in the line: 5 becomes "id:00000005(?)". The
// warning flag is not touched by this.
std::string OtherValue(std::uint32_t value) {
    return "id:" + Hex(value, 8) + "(?)";
}

}  // namespace

std::string StartedLine(const DateTimeText& now) {
    std::string line(msg::kStarted);
    line += now.date + " " + now.time;
    line += msg::kStartedEnd;
    return line;
}

SystemLine FormatSystemLine(const SystemInfo& info) {
    SystemLine out;
    std::string cpu;
    switch (info.processorType) {
        case 386:
            cpu = "386(!)";
            out.warning = true;
            break;
        case 486:
            cpu = "486(!)";
            out.warning = true;
            break;
        case 586:
            cpu = "586";
            break;
        default:
            cpu = OtherValue(info.processorType);
            break;
    }
    std::string os;
    switch (info.platformId) {
        case 0:
            os = "Windows 3.1(!)";
            out.warning = true;
            break;
        case 1:
            os = "Windows 95/98";
            break;
        case 2:
            os = "Windows NT";
            // Goes onto cpu, not os, so the count and revision stand before the system's name:
            // "586 x2(rev.00001706)". This switch therefore has to run before the line is joined.
            cpu += " x" + std::to_string(info.numberOfProcessors) + "(rev." +
                   Hex(info.processorRevision, 8) + ")";
            break;
        default:
            os = OtherValue(info.platformId);
            break;
    }
    // The version numbers are decimal but the build is eight hex digits: build 1381 reads
    // 00000565. An empty csdVersion leaves the line ending in a space.
    out.text = std::string(msg::kCpu) + cpu + std::string(msg::kOs) + os + " " +
               std::to_string(info.majorVersion) + "." + std::to_string(info.minorVersion) +
               std::string(msg::kBuilt) + Hex(info.buildNumber, 8) + " " + info.csdVersion;
    return out;
}

std::string ComLine(const Tucom& port) {
    return std::string(msg::kCom) + ComSettingsText(port);
}

std::string PortLine(const std::string& name) {
    std::string line = std::string(msg::kPort) + name;
    // Equal names add nothing, so the same name is not shown twice.
    const std::string device = PortDeviceOf(name);
    if (device != name) line += " (" + device + ")";
    return line;
}

std::string VersionLine() {
    return std::string(msg::kVersionLine) + KOVRIN_VERSION;
}

std::string AddressesLine(std::int32_t station, std::int32_t source) {
    return std::string(msg::kAddressesLine) + std::to_string(station) +
           std::string(msg::kAddressesSource) + std::to_string(source);
}

std::string OperatorLine(const std::string& name) {
    return std::string(msg::kOperatorLine) + name;
}

std::string HostLine(const std::string& host) {
    return std::string(msg::kHostLine) + host;
}

std::string UtcOffsetLine(int minutes) {
    return std::string(msg::kUtcOffsetLine) + UtcOffsetText(minutes);
}

}  // namespace kovrin
