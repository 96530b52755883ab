// libgcrypt's start-up, once per process, before its first use (digest.cpp, crypto.cpp).
// Private to the platform layer.
#pragma once

namespace kovrin {

// Checks the library's version and finishes its initialisation; later calls do nothing.
// Thread-safe.  Secure memory is off: the few secret bytes are wiped by their owners.
void EnsureGcrypt();

}  // namespace kovrin
