// The header lines that start the run log: the start, the system, the line settings and the
// port; then the lines of their own that say what ran, by whom, where and when: Kovrin's
// version, the station and source addresses, the operator, the computer and the local
// time's offset from UTC.
//
// Line 2 names the processor and the system with the texts of the Windows values it was
// made for (processor type, platform id, version, build, service pack); the values come
// from platform/sysinfo.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "platform/sysinfo.h"

namespace kovrin {

class Tucom;

struct SystemLine {
    std::string text;
    bool warning = false;  // a 386, a 486 or Windows 3.1: sets the worker's warning flag
};

// "*** Spuštěno: " + date + " " + time + " ***"
std::string StartedLine(const DateTimeText& now);
// "CPU: ... OS: ... major.minor built XXXXXXXX csd"
SystemLine FormatSystemLine(const SystemInfo& info);
// "COM: 38400Bd,none,290ms,RTSout" from what the port object holds.
std::string ComLine(const Tucom& port);
// "Port: COM1 (/dev/ttyS0)": the name the port was opened by and, where the system maps
// that name to another device, the device (platform/ports.h).
std::string PortLine(const std::string& name);

// "Verze: Kovrin 0.91"
std::string VersionLine();
// "Adresy: stanice 127, zdroj 100"
std::string AddressesLine(std::int32_t station, std::int32_t source);
// "Operátor: novak"
std::string OperatorLine(const std::string& name);
// "Počítač: dilna-3"
std::string HostLine(const std::string& host);
// "Časový posun: UTC+01:00"
std::string UtcOffsetLine(int minutes);

}  // namespace kovrin
