// Reading a text as lines without holding it whole: a memory image can be far larger than
// the lines the worker needs at any one time.
//
// The rules are those of SplitLines (text.h): CR, LF and CR LF each end a line, LF CR is
// two breaks, a NUL byte ends the text, a last line without a break is still a line and a
// final break adds no empty line.  Nothing is trimmed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kovrin {

// Takes lines off a byte stream.  refill() returns the next bytes, empty at the end; the
// view must stay valid until the next refill() call.
class LineScanner {
public:
    explicit LineScanner(std::function<std::string_view()> refill) : refill_(std::move(refill)) {}

    // The next line into `line`; false after the last one.
    bool Next(std::string& line);
    // Passes over the next line without copying it; false after the last one.
    bool Skip();

private:
    bool Fill();  // false at the end of the bytes
    // Hands the next line to take(piece) in pieces; false after the last one.
    template <typename Take>
    bool Scan(Take take);

    std::function<std::string_view()> refill_;
    std::string_view chunk_;
    bool ended_ = false;
};

// A file read as lines in two passes: the first counts them (for the progress maximum), the
// second hands them out one at a time.  Only one line and a read buffer are held.
class LineFile {
public:
    // Opens the file and counts its lines.  Throws Exception "Cannot open file %s" when it
    // cannot be opened or read (a directory included).
    explicit LineFile(const std::string& fileName);
    ~LineFile();

    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    std::size_t Count() const { return count_; }

    // The next line; false after the last.  Throws "Cannot open file %s" on a read error.
    bool Next(std::string& line);

private:
    std::string_view Read();
    void Rewind();

    std::string name_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<LineScanner> scanner_;
    std::size_t count_ = 0;
};

}  // namespace kovrin
