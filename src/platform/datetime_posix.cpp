// Dates and times on POSIX systems, in the formats of the LC_TIME locale named by the
// environment (LC_ALL, then LC_TIME, then LANG).  In the C/POSIX locale, or when the named
// locale is not installed, the formats are "%d.%m.%Y" and "%H:%M:%S": the C locale's
// "%m/%d/%y" would show a two-digit year, and the run log is read by Czech operators.  The
// texts are turned into code page 1250 when the locale's character set is UTF-8.
#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp1250.h"
#include "platform/datetime.h"

namespace kovrin {

namespace {

struct TimeLocale {
    locale_t locale = nullptr;  // nullptr: the fallback formats
    std::string dateFormat = "%d.%m.%Y";
    std::string timeFormat = "%H:%M:%S";
    bool utf8 = false;
};

std::string EnvLocaleName() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "C";
}

// Read once: the environment does not change its locale while the program runs.
const TimeLocale& Locale() {
    static const TimeLocale result = [] {
        TimeLocale t;
        const std::string name = EnvLocaleName();
        if (name == "C" || name == "POSIX" || name.starts_with("C.")) return t;
        locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
        if (!loc) return t;
        t.locale = loc;  // kept for the life of the process
        t.dateFormat = nl_langinfo_l(D_FMT, loc);
        t.timeFormat = nl_langinfo_l(T_FMT, loc);
        t.utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
        return t;
    }();
    return result;
}

std::string Format(const std::string& format, const std::tm& tm) {
    const TimeLocale& loc = Locale();
    char buffer[128];
    std::size_t n = loc.locale ? strftime_l(buffer, sizeof buffer, format.c_str(), &tm, loc.locale)
                               : std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
    std::string text(buffer, n);
    return loc.utf8 ? Utf8ToCp1250(text) : text;
}

}  // namespace

DateTimeText LocalDateTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const TimeLocale& loc = Locale();
    return {Format(loc.dateFormat, tm), Format(loc.timeFormat, tm)};
}

std::string Rfc3339Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_r(&t, &local);
    return FormatRfc3339(local, ms < 0 ? 0 : ms, local.tm_gmtoff);
}

}  // namespace kovrin
