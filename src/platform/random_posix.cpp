/*
 * Fills the caller's buffer from libgcrypt's very strong random level, once EnsureGcrypt has run.
 */
#include <gcrypt.h>

#include "crypto.h"
#include "gcrypt_init.h"

namespace kovrin::crypto {

void RandomBytes(std::span<std::uint8_t> out) {
    EnsureGcrypt();
    gcry_randomize(out.data(), out.size(), GCRY_VERY_STRONG_RANDOM);
}

}  // namespace kovrin::crypto
