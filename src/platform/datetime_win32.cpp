// Dates and times on Windows: the user's short date and long time formats.
#include <chrono>
#include <ctime>
#include <string>

#include "platform/datetime.h"
#include "platform/win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

DateTimeText LocalDateTimeNow() {
    ::SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t date[128] = {};
    wchar_t time[128] = {};
    const int d = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date,
                                    128, nullptr);
    const int t = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, time, 128);
    // The counts include the terminating NUL; 0 means failure.
    return {WideToCp1250(std::wstring_view(date, d > 0 ? static_cast<std::size_t>(d - 1) : 0)),
            WideToCp1250(std::wstring_view(time, t > 0 ? static_cast<std::size_t>(t - 1) : 0))};
}

std::string Rfc3339Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_s(&local, &t);
    // The local fields read as UTC, less the moment itself: the offset east of UTC.
    std::tm copy = local;
    const long offset = static_cast<long>(_mkgmtime(&copy) - t);
    return FormatRfc3339(local, ms < 0 ? 0 : ms, offset);
}

}  // namespace kovrin
