// Date and time texts for the run log: the locale's short date and long time (with
// seconds), taken from the environment (LC_TIME).  Tests replace the clock so that
// transcripts are stable.
#pragma once

#include <functional>
#include <string>

namespace kovrin {

struct DateTimeText {
    std::string date;  // short date, e.g. "15.12.2026" in a Czech locale
    std::string time;  // long time, e.g. "19:15:20"
};

// The current date and time as texts (code-page-1250 bytes).
DateTimeText Now();

// Replaces the clock for tests; an empty function restores the real one.
void SetClockForTesting(std::function<DateTimeText()> clock);

}  // namespace kovrin
