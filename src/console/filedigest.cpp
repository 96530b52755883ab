#include "console/filedigest.h"

namespace kovrin {

// This build links no digest: the report goes without the field.
std::string FileSha256Hex(const std::string& path) {
    static_cast<void>(path);
    return {};
}

}  // namespace kovrin
