// Date and time texts for the run log: the user's short date and long time (with seconds),
// from the platform (platform/datetime.h).  Tests replace the clock so that transcripts are
// stable.
#pragma once

#include <functional>
#include <string>

#include "platform/datetime.h"

namespace kovrin {

// The current date and time as texts (code-page-1250 bytes).
DateTimeText Now();

// Replaces the clock for tests; an empty function restores the real one.
void SetClockForTesting(std::function<DateTimeText()> clock);

}  // namespace kovrin
