// The three header lines that start the run log.
//
// Line 2 names the processor and the system with the texts of the Windows values it was
// made for (processor type, platform id, version, build, service pack).  Elsewhere the
// nearest equivalents are taken (header_linux.cpp):
//   processor type   x86 family 3 -> 386, 4 -> 486, 5 or later -> 586 (every later x86,
//                    x86-64 included, is Pentium-compatible); other architectures -> 0,
//                    shown by the "any other value" row as "id:00000000(?)"
//   processors, rev. online processor count; model << 8 | stepping from /proc/cpuinfo
//                    (shown only on the NT row, which Linux never takes)
//   platform id      no equivalent: kLinuxPlatformId, shown as "id:4C494E58(?)"
//   version, build   the first three numbers of the kernel release (uname -r)
//   service pack     the kernel version text (uname -v)
#pragma once

#include <cstdint>
#include <string>

#include "engine/clock.h"

namespace kovrin {

class Tucom;

// "LINX" in ASCII: the platform id reported on Linux, which Windows' ids do not cover.
inline constexpr std::uint32_t kLinuxPlatformId = 0x4C494E58;

// The Windows-shaped processor and version values.
struct SystemInfo {
    std::uint32_t processorType = 0;
    std::uint32_t numberOfProcessors = 0;
    std::uint32_t processorRevision = 0;
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::string csdVersion;  // service-pack text, code page 1250
};

// The values of the running system.
SystemInfo QuerySystemInfo();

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

}  // namespace kovrin
