// The current date and time as texts in the user's formats: the short date and the long
// time (with seconds).
//
// POSIX (datetime_posix.cpp): the formats of the LC_TIME locale named by the environment
// (LC_ALL, then LC_TIME, then LANG); in the C/POSIX locale, or when the named locale is not
// installed, "%d.%m.%Y" and "%H:%M:%S".
// Windows (datetime_win32.cpp): GetDateFormatEx (short date) and GetTimeFormatEx of the
// user's default locale.
#pragma once

#include <ctime>
#include <string>

namespace kovrin {

struct DateTimeText {
    std::string date;  // short date, e.g. "15.12.2026" in a Czech locale
    std::string time;  // long time, e.g. "19:15:20"
};

// The current local date and time as texts (code-page-1250 bytes).
DateTimeText LocalDateTimeNow();

// The current local time as RFC 3339 with milliseconds and the UTC offset,
// "2026-12-15T19:15:20.123+01:00", for records that programs read.
std::string Rfc3339Now();
// Local time fields, milliseconds and the offset east of UTC in seconds as RFC 3339.
std::string FormatRfc3339(const std::tm& local, long milliseconds, long offsetSeconds);

}  // namespace kovrin
