// The SHA-256 of a file, as --check prints it.
#pragma once

#include <string>

namespace kovrin {

// The file's SHA-256 in lower-case hexadecimal (64 digits), name in code page 1250; empty
// when no digest is at hand (this build computes none, or the file cannot be read).  The
// report leaves the field out then.
std::string FileSha256Hex(const std::string& path);

}  // namespace kovrin
