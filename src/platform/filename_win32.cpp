// File names on Windows are UTF-16: the code-page-1250 name is converted, so that every
// name the core can hold opens whatever the system's ANSI code page.
#include <cstring>

#include "text.h"
#include "win32_text.h"

namespace kovrin {

std::filesystem::path NativeFileName(std::string_view cp1250Name) {
    return std::filesystem::path(Cp1250ToWide(cp1250Name));
}

std::FILE* OpenFile(std::string_view cp1250Name, const char* mode) {
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(Cp1250ToWide(cp1250Name).c_str(), wideMode.c_str());
}

}  // namespace kovrin
