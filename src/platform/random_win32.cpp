#include "crypto.h"
#include "exception.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <string>

namespace kovrin::crypto {

void RandomBytes(std::span<std::uint8_t> out) {
    // A key is never made from what a failed generator left.
    const LONG status = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0)
        throw Exception("BCryptGenRandom failed",
                        SystemMessage(static_cast<unsigned long>(status)));
}

}  // namespace kovrin::crypto
