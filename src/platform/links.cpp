/*
 * Makes and removes symbolic links, checking what stands at the path before changing it.
 */
#include "platform/links.h"

#include <filesystem>
#include <system_error>

namespace kovrin {

namespace fs = std::filesystem;

LinkResult MakeLink(const std::string& path, const std::string& target) {
    std::error_code ec;
    // Looks at the link itself, so one whose target has vanished still counts as existing.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status)) {
        if (!fs::is_symlink(status)) return LinkResult::NotALink;
        fs::remove(path, ec);
    }
    // A failed remove shows up here, since the path is still taken.
    fs::create_symlink(target, path, ec);
    return ec ? LinkResult::Failed : LinkResult::Made;
}

void RemoveLink(const std::string& path, const std::string& target) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return;
    // The stored target is compared unresolved; a link since pointed elsewhere stays.
    if (fs::read_symlink(path, ec) == fs::path(target) && !ec) fs::remove(path, ec);
}

}  // namespace kovrin
