// The current date and time as texts in the user's formats: the short date and the long
// time (with seconds).
//
// POSIX (datetime_posix.cpp): the formats of the LC_TIME locale named by the environment
// (LC_ALL, then LC_TIME, then LANG); in the C/POSIX locale, or when the named locale is not
// installed, "%d.%m.%Y" and "%H:%M:%S".
// Windows (datetime_win32.cpp): GetDateFormatEx (short date) and GetTimeFormatEx of the
// user's default locale.
#pragma once

#include <string>

namespace kovrin {

struct DateTimeText {
    std::string date;  // short date, e.g. "15.12.2026" in a Czech locale
    std::string time;  // long time, e.g. "19:15:20"
};

// The current local date and time as texts (code-page-1250 bytes).
DateTimeText LocalDateTimeNow();

}  // namespace kovrin
