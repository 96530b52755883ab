// The processor and system values of header line 2 on Windows (see sysinfo.h).
//
// GetVersionEx reports the version that the program's manifest declares, not the real
// one, so the version comes from ntdll's RtlGetVersion.  GetNativeSystemInfo gives the
// machine's own processor even to a program running under emulation (x64 on ARM64).
#include <string>

#include "platform/sysinfo.h"
#include "platform/win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

SystemInfo QuerySystemInfo() {
    SystemInfo info;
    ::SYSTEM_INFO sys{};
    ::GetNativeSystemInfo(&sys);
    switch (sys.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_INTEL:
        case PROCESSOR_ARCHITECTURE_AMD64:
            // dwProcessorType is 586 for every x86 and x64 processor (8664 on some
            // systems for x64): both are Pentium-compatible, so both read "586".
            info.processorType = 586;
            break;
        default:
            // ARM64 and others: no Windows processor type of the table, "id:...(?)".
            info.processorType = 0;
            break;
    }
    info.numberOfProcessors = sys.dwNumberOfProcessors;
    info.processorRevision = sys.wProcessorRevision;

    ::OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    using RtlGetVersionFn = LONG(WINAPI*)(::OSVERSIONINFOW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (rtlGetVersion && rtlGetVersion(&version) == 0) {
        info.platformId = version.dwPlatformId;
        info.majorVersion = version.dwMajorVersion;
        info.minorVersion = version.dwMinorVersion;
        info.buildNumber = version.dwBuildNumber;
        info.csdVersion = WideToCp1250(version.szCSDVersion);
    } else {
        info.platformId = VER_PLATFORM_WIN32_NT;
    }
    return info;
}

}  // namespace kovrin
