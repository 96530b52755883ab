// Files the programs write: the telegram trace and the saved run log.
//
// Neither may wait on opening or writing without a bound, so only regular files are
// written: a named pipe that nobody reads, or a device, is refused before anything is
// written to it (and a name that turns into one between the look and the open is opened
// without waiting, then refused).
//
// POSIX: outputfile_posix.cpp; Windows: outputfile_win32.cpp.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kovrin {

// Opens a regular file for writing, created when missing; append keeps what it holds,
// otherwise it is emptied.  Throws Exception "Cannot create file %s" (the system's reason
// in the detail) or "%s: not a regular file".  The name is in the system's form (filename.h).
std::FILE* OpenOutputFile(const std::string& fileName, bool append);

// A file written whole or not at all.  The bytes go to a new temporary file beside the
// target (same folder, so the rename stays on one file system); Commit makes them durable
// and renames the temporary file over the target in one step.  Until then the target is
// untouched: a full disk or a failed write leaves the old file as it was.  A target that
// is a symbolic link is resolved, so the file it names is replaced, not the link.  The new
// file takes the old one's permissions, or the usual ones for a new file.
class ReplacementFile {
  public:
    // Throws Exception "Cannot create file %s" (reason in the detail) or "%s: not a
    // regular file" when the target exists and is none.
    static std::unique_ptr<ReplacementFile> Create(const std::string& fileName);
    // Removes the temporary file unless Commit succeeded.
    virtual ~ReplacementFile() = default;
    // Throw Exception "Cannot write file %s" with the target's name and the system's
    // reason in the detail.
    virtual void Write(std::string_view bytes) = 0;
    virtual void Commit() = 0;
};

}  // namespace kovrin
