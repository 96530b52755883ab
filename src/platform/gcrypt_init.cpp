#include "gcrypt_init.h"

#include <gcrypt.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kovrin {

namespace {

// The library's notes (on Windows its entropy gatherer's "you should run 'diskperf -y'")
// are no business of the operator's; its errors still reach standard error.
void LogHandler(void*, int level, const char* format, va_list args) {
    if (level < GCRY_LOG_ERROR) return;
    std::vfprintf(stderr, format, args);
}

}  // namespace

void EnsureGcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Any version from the one built against on; the library checks its own state.
        gcry_set_log_handler(LogHandler, nullptr);
        gcry_check_version(GCRYPT_VERSION);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace kovrin
