#include <sys/resource.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "cp1250.h"
#include "filename.h"
#include "freespace.h"

namespace kovrin {

std::optional<FolderRoom> RoomBeside(std::string_view fileName) {
    namespace fs = std::filesystem;
    fs::path target = NativeFileName(fileName);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    const fs::path folder =
        fs::canonical(target.has_parent_path() ? target.parent_path() : fs::path("."), ec);
    if (ec) return std::nullopt;
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    FolderRoom room;
    room.folder = Utf8ToCp1250(folder.string());
    room.freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room.fileSizeLimit = static_cast<std::uint64_t>(limit.rlim_cur);
    return room;
}

}  // namespace kovrin
