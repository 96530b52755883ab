// What a file entry is, by its name: a script, an S-record image, an Intel HEX image or a
// raw binary with its load address.  Names are matched with case ignored.
//
//   NAME.bin@ADDR   a raw binary loaded from ADDR (0x010000 or 65536): the part before the
//                   last "@" ends in ".bin"; the file is that part
//   NAME.bin        a raw binary without a load address, which cannot be loaded
//   NAME.hex, .ihx  an Intel HEX image
//   NAME.s24        an S-record image
//   NAME.cmd        a script
//   anything else   known by its content: an Intel HEX image when its first line that is
//                   not empty is an Intel HEX record, else a script
// So "a@b.s24" stays the file a@b.s24; a file really named "x.bin@1" cannot be queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovrin {

enum class FileKind { Script, SRecordImage, IntelHex, RawBinary, ByContent };

struct FileEntry {
    std::string file;  // the file to open: the entry less a binary's "@ADDR"
    FileKind kind = FileKind::Script;
    bool hasAddress = false;            // a binary's entry has "@ADDR"
    std::string addressText;            // what follows the "@"
    std::optional<std::uint32_t> base;  // a binary's load address, when it is one
};

FileEntry ReadFileEntry(std::string_view entry);

// The binary's entry with its load address: "fw.bin" and 0x10000 give "fw.bin@0x010000".
std::string WithLoadAddress(std::string_view file, std::uint32_t base);

}  // namespace kovrin
