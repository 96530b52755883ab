// File names on Windows are UTF-16: the core's UTF-8 name is converted at each open, so
// that every name opens whatever the system's ANSI code page.
#include <cstring>

#include "filename.h"
#include "win32_text.h"

namespace kovrin {

std::filesystem::path NativeFileName(std::string_view name) {
    return std::filesystem::path(Utf8ToWide(name));
}

std::FILE* OpenFile(std::string_view name, const char* mode) {
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(Utf8ToWide(name).c_str(), wideMode.c_str());
}

std::string FileNameOf(const std::filesystem::path& native) {
    return WideToUtf8(native.native());
}

}  // namespace kovrin
