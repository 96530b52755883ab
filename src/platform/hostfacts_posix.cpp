#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "cp1250.h"
#include "hostfacts.h"

namespace kovrin {

HostFacts QueryHostFacts() {
    HostFacts facts;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        facts.login = Utf8ToCp1250(found->pw_name);
    else if (const char* name = std::getenv("LOGNAME"))
        facts.login = Utf8ToCp1250(name);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) facts.host = Utf8ToCp1250(host);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        facts.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return facts;
}

}  // namespace kovrin
