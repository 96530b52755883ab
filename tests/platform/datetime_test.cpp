// The system's date and time texts.
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>

namespace kovrin {
namespace {

// On Windows the formats are the user's, whatever the environment says.
bool EnvironmentIsCLocale() {
#ifdef _WIN32
    return false;
#endif
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            const std::string name = value;
            return name == "C" || name == "POSIX" || name.starts_with("C.");
        }
    }
    return true;
}

TEST(DateTime, LocalNowGivesDateAndTimeWithSeconds) {
    const DateTimeText now = LocalDateTimeNow();
    EXPECT_FALSE(now.date.empty());
    EXPECT_GE(std::count(now.time.begin(), now.time.end(), ':'), 2) << now.time;
    if (EnvironmentIsCLocale()) {
        EXPECT_TRUE(std::regex_match(now.date, std::regex(R"(\d\d\.\d\d\.\d{4})"))) << now.date;
        EXPECT_TRUE(std::regex_match(now.time, std::regex(R"(\d\d:\d\d:\d\d)"))) << now.time;
    }
}

}  // namespace
}  // namespace kovrin
