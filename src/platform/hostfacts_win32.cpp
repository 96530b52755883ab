#include "hostfacts.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

HostFacts QueryHostFacts() {
    HostFacts facts;
    wchar_t user[257] = {};
    DWORD userSize = 257;
    if (::GetUserNameW(user, &userSize)) facts.login = WideToCp1250(user);
    wchar_t host[256] = {};
    DWORD hostSize = 256;
    if (::GetComputerNameExW(ComputerNameDnsHostname, host, &hostSize))
        facts.host = WideToCp1250(host);
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = ::GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    if (which != TIME_ZONE_ID_INVALID) facts.utcOffsetMinutes = static_cast<int>(-bias);
    return facts;
}

}  // namespace kovrin
