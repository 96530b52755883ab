// A new file that only its owner can read: a secret key.
//
// POSIX (privatefile_posix.cpp): created with mode 0600 (no umask can widen it), O_EXCL.
// Windows (privatefile_win32.cpp): created with a protected access list that grants the
// running user alone full access (SDDL "D:P(A;;FA;;;<the user's SID>)"), CREATE_NEW.
#pragma once

#include <string>
#include <string_view>

namespace kovrin {

// Writes bytes to a file that must not exist yet (an existing key is never overwritten),
// made durable before it returns.  Throws Exception "Cannot create file %s" or "Cannot
// write file %s" with the system's reason; a file that failed half-way is removed.  The
// name is in the system's form (filename.h).
void WritePrivateFile(const std::string& fileName, std::string_view bytes);

}  // namespace kovrin
