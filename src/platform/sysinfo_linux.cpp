// The processor and system values of header line 2 on Linux (see sysinfo.h for the mapping).
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/cp1250.h"
#include "platform/sysinfo.h"

namespace kovrin {

namespace {

// The value of the first "key : value" line of /proc/cpuinfo with that key, or -1.
long CpuInfoNumber(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto name = line.substr(0, colon);
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name != key) continue;
        char* end = nullptr;
        const char* value = line.c_str() + colon + 1;
        long n = std::strtol(value, &end, 10);
        return end == value ? -1 : n;
    }
    return -1;
}

// Up to three leading numbers of a release text such as "6.1.0-18-amd64".
void ReleaseNumbers(const char* release, std::uint32_t (&out)[3]) {
    const char* p = release;
    for (auto& n : out) {
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 10);
        if (end == p) return;
        n = static_cast<std::uint32_t>(v);
        if (*end != '.') return;
        p = end + 1;
    }
}

}  // namespace

SystemInfo QuerySystemInfo() {
    SystemInfo info;
    long family = CpuInfoNumber("cpu family");  // x86 only
    if (family == 3)
        info.processorType = 386;
    else if (family == 4)
        info.processorType = 486;
    else if (family >= 5)
        info.processorType = 586;
    long model = CpuInfoNumber("model");
    long stepping = CpuInfoNumber("stepping");
    if (model >= 0 && stepping >= 0)
        info.processorRevision =
            static_cast<std::uint32_t>((model & 0xFF) << 8 | (stepping & 0xFF));
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    info.numberOfProcessors = count > 0 ? static_cast<std::uint32_t>(count) : 1;
    info.platformId = kLinuxPlatformId;

    utsname name{};
    if (uname(&name) == 0) {
        std::uint32_t numbers[3] = {0, 0, 0};
        ReleaseNumbers(name.release, numbers);
        info.majorVersion = numbers[0];
        info.minorVersion = numbers[1];
        info.buildNumber = numbers[2];
        info.csdVersion = Utf8ToCp1250(name.version);
    }
    return info;
}

}  // namespace kovrin
