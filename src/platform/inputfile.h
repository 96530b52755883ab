// A file opened for reading such that opening and reading never wait without a bound: a
// named pipe without a writer, or a terminal, must not hold up a job that is being stopped.
//
// Regular files are read as usual (a read returns what is there, 0 at the end).  Every
// other kind (pipes, terminals, character devices) is a stream: a read waits at most the
// given time for data and says so when it passed.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace kovrin {

class InputFile {
  public:
    enum class Kind { Regular, Stream, Directory };
    enum class Status { Data, End, NotYet };

    // nullptr when the file cannot be opened (the name is the system's form).
    static std::unique_ptr<InputFile> Open(const std::string& nativeName);
    virtual ~InputFile() = default;

    virtual Kind GetKind() const = 0;
    // Reads up to n bytes into buffer.  Data: `got` bytes read (at least one).  End: the
    // end of the file (of the stream: its writer has gone).  NotYet: a stream had nothing
    // within `wait`.  Throws nothing; a read error is reported as false.
    virtual bool Read(char* buffer, std::size_t n, std::chrono::milliseconds wait, Status& status,
                      std::size_t& got) = 0;
    // Back to the first byte (regular files only).
    virtual bool Rewind() = 0;
};

}  // namespace kovrin
