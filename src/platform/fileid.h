// Whether names reach one file, told by the file itself rather than by the spelling:
// "./i.s24", an absolute name, a symbolic or hard link and, on Windows, a name that
// differs in case only all reach the same file.
//
// POSIX: fileid_posix.cpp (st_dev and st_ino); Windows: fileid_win32.cpp (the volume's
// serial number and the file index).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kovrin {

struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The identity of the regular file or folder that a name (filename.h) reaches, links
// followed; nullopt when there is none, it cannot be looked at, or it is anything else (a
// named pipe or a device is looked at, never opened).
std::optional<FileId> IdentifyFile(std::string_view fileName);

// Whether two names (filename.h) stand for one file: by identity when both reach one;
// when neither does (files not made yet), whether they would be made as one: the same
// folder, by identity, and the same last part of the name (case ignored where the system
// ignores it).  A name that reaches a file and one that does not never stand for one.
bool SameFile(std::string_view a, std::string_view b);

}  // namespace kovrin
