// File names on POSIX systems are bytes, UTF-8 by convention: opened as they are.
#include "filename.h"

namespace kovrin {

std::filesystem::path NativeFileName(std::string_view name) {
    return std::filesystem::path(std::string(name));
}

std::FILE* OpenFile(std::string_view name, const char* mode) {
    return std::fopen(std::string(name).c_str(), mode);
}

std::string FileNameOf(const std::filesystem::path& native) {
    return native.native();
}

}  // namespace kovrin
