// Dates and times on Windows: the user's short date and long time formats.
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

}  // namespace kovrin
