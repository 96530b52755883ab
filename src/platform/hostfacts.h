// Who runs the program, on which computer, and the local time's offset from UTC: the run
// log's header names them (console/header.h).
//
// POSIX (hostfacts_posix.cpp): the effective user's name from the password database (the
// LOGNAME variable where it has none), gethostname, and the offset of localtime_r.
// Windows (hostfacts_win32.cpp): GetUserNameW, GetComputerNameExW (the DNS host name) and
// GetTimeZoneInformation's bias in force now.
#pragma once

#include <string>

namespace kovrin {

struct HostFacts {
    std::string login;         // code page 1250; empty when the system tells none
    std::string host;          // code page 1250
    int utcOffsetMinutes = 0;  // local time minus UTC, e.g. 60 in Prague in winter
};

HostFacts QueryHostFacts();

// "+01:00", "-03:30", "+00:00".
std::string UtcOffsetText(int minutes);

}  // namespace kovrin
