// The room a file has on its disk, looked at before a long run that ends by writing one.
//
// POSIX: freespace_posix.cpp (statvfs, and the process's file-size limit); Windows:
// freespace_win32.cpp (GetDiskFreeSpaceExW).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovrin {

struct FolderRoom {
    std::string folder;           // absolute, links resolved, code page 1250
    std::uint64_t freeBytes = 0;  // what this user may still write there
    // The most one file may hold whatever the disk has room for, where the process has such
    // a limit (POSIX RLIMIT_FSIZE, "ulimit -f"; a write past it fails "File too large").
    std::optional<std::uint64_t> fileSizeLimit;
};

// The room in the folder where a file of this name (filename.h) is made, as
// ReplacementFile makes it (beside the file that a symbolic link names).  nullopt when the
// folder cannot be looked at (a missing folder: opening the file will tell why).
std::optional<FolderRoom> RoomBeside(std::string_view fileName);

}  // namespace kovrin
