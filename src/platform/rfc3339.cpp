/*
 * Formats a local time, its milliseconds and its zone offset as the caller gives them, consulting
 * neither clock nor time zone.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/datetime.h"

namespace kovrin {

std::string FormatRfc3339(const std::tm& local, long milliseconds, long offsetSeconds) {
    // The sign is printed separately: -5400 s gives 90 minutes, shown as -01:30.
    const long minutes = std::labs(offsetSeconds) / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, milliseconds, offsetSeconds < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

}  // namespace kovrin
