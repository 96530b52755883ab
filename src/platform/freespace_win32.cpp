#include <filesystem>

#include "filename.h"
#include "freespace.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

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
        fs::canonical(target.has_parent_path() ? target.parent_path() : fs::path(L"."), ec);
    if (ec) return std::nullopt;
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    FolderRoom room;
    room.folder = WideToCp1250(folder.native());
    room.freeBytes = available.QuadPart;
    return room;
}

}  // namespace kovrin
