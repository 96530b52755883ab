// File names on POSIX systems are UTF-8 (the locale's character set on every current
// system); the core holds them as code-page-1250 bytes.
#include "cp1250.h"
#include "text.h"

namespace kovrin {

std::filesystem::path NativeFileName(std::string_view cp1250Name) {
    return Cp1250ToUtf8(cp1250Name);
}

std::FILE* OpenFile(std::string_view cp1250Name, const char* mode) {
    return std::fopen(Cp1250ToUtf8(cp1250Name).c_str(), mode);
}

}  // namespace kovrin
