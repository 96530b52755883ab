// A scratch file: bytes put aside on disk instead of in memory, read back by offset, gone
// when the object goes (also when the process dies: it has no name from the start on
// POSIX systems, and is deleted on close on Windows).  In the system's temporary folder.
//
// POSIX: scratchfile_posix.cpp; Windows: scratchfile_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kovrin {

class ScratchFile {
  public:
    // nullptr when none can be made (no temporary folder, no space).
    static std::unique_ptr<ScratchFile> Create();
    virtual ~ScratchFile() = default;
    // Writes n bytes at offset, all of them or fails (false: a full disk, an I/O error).
    virtual bool Write(std::uint64_t offset, const void* data, std::size_t n) = 0;
    // Reads n bytes from offset, all of them or fails (also past the end of what was written).
    virtual bool Read(std::uint64_t offset, void* data, std::size_t n) = 0;
};

}  // namespace kovrin
