// Processor and system values for the run log's header line 2, in the shape of the Windows
// values the line was made for (processor type, platform id, version, build, service pack).
//
// Windows (sysinfo_win32.cpp): GetNativeSystemInfo and the real version (RtlGetVersion):
//   processor type   x86 and x64 -> 586 (every x64 processor is Pentium-compatible),
//                    ARM64 and others -> 0, shown as "id:00000000(?)"
//   processors, rev. dwNumberOfProcessors, wProcessorRevision
//   platform id      2 (Windows NT); version, build and service pack as the system gives
// Linux (sysinfo_linux.cpp), the nearest equivalents:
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

namespace kovrin {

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

}  // namespace kovrin
