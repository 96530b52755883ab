#include "gcrypt_init.h"

#include <gcrypt.h>

#include <mutex>

namespace kovrin {

void EnsureGcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Any version from the one built against on; the library checks its own state.
        gcry_check_version(GCRYPT_VERSION);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace kovrin
