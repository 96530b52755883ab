// Reading a text as lines without holding it whole: a memory image can be far larger than
// the lines the worker needs at any one time.
//
// The rules are those of SplitLines (text.h): CR, LF and CR LF each end a line, LF CR is
// two breaks, a NUL byte ends the text, a last line without a break is still a line and a
// final break adds no empty line.  Nothing is trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

class InputFile;
class Sha256;

// Takes lines off a byte stream.  refill() returns the next bytes, empty at the end; the
// view must stay valid until the next refill() call.
class LineScanner {
  public:
    explicit LineScanner(std::function<std::string_view()> refill) : refill_(std::move(refill)) {}

    // The next line into `line`; false after the last one.  Of a line longer than the
    // limit only the first `limit` characters are kept (OverLimit() tells).
    bool Next(std::string& line);
    // Passes over the next line without copying it; false after the last one.
    bool Skip();

    void SetLimit(std::size_t limit) { limit_ = limit; }
    // The line just taken was longer than the limit.
    bool OverLimit() const { return overLimit_; }
    // The text ended at a NUL byte (in the line just taken, or in place of the next line).
    bool HitNul() const { return hitNul_; }

  private:
    bool Fill();  // false at the end of the bytes
    // Hands the next line to take(piece) in pieces; false after the last one.
    template <typename Take>
    bool Scan(Take take);

    std::function<std::string_view()> refill_;
    std::string_view chunk_;
    bool ended_ = false;
    std::size_t limit_ = static_cast<std::size_t>(-1);
    bool overLimit_ = false;
    bool hitNul_ = false;
};

// A file read as lines in two passes: the first counts them (for the progress maximum), the
// second hands them out one at a time.  Only one line and a read buffer are held.
//
// The lines handed out are those of the file as the counting pass saw it:
//  - a regular file is read twice; each block of the second pass is checked against a
//    digest taken in the first, so a file changed in between (truncated, rewritten, grown)
//    fails with "Soubor se během práce změnil" before a line of the changed block is used;
//  - anything else (a named pipe, a terminal, a character device such as /dev/stdin on a
//    pipe) can be read once only and is held in memory, up to kMaxStreamBytes.
// A file that starts with a UTF-8 byte-order mark (as Notepad saves) is UTF-8: the mark is
// skipped and each line handed out converted to code page 1250, like every core text
// (characters the code page lacks become '?').  Without the mark the bytes are code page
// 1250 as they are.  A NUL byte or a line longer than kMaxLineLength (counted in the
// file's bytes) is a fault of the file, found by the counting pass (Fault()).
class LineFile {
  public:
    // Called between reads, also while a pipe or terminal has nothing to read; it may throw
    // to abandon the file (a stop).
    using Check = std::function<void()>;

    struct Problem {
        std::size_t line;     // zero-based index of the faulty line
        std::string message;  // the failure text
    };

    // Called with each line of the counting pass as the file holds it (not converted from
    // UTF-8), up to the first fault.
    using LineSeen = std::function<void(std::string_view line)>;

    // Opens the file and counts its lines.  Throws Exception "Cannot open file %s" when it
    // cannot be opened or read (a directory included), "Soubor větší než 256 MiB" for a
    // stream past the bound, and whatever check throws.  Never waits long without calling
    // check.
    explicit LineFile(const std::string& fileName, Check check = {}, LineSeen seen = {});
    ~LineFile();

    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    std::size_t Count() const { return count_; }
    // The bytes the counting pass read, the whole file (a byte-order mark included), and
    // their SHA-256 (platform/digest.h): what the lines handed out are checked against.
    std::uint64_t Size() const { return size_; }
    const std::string& Sha256Hex() const { return sha256_; }
    // The first NUL byte or over-long line met by the counting pass; the lines before it
    // are counted.
    const std::optional<Problem>& Fault() const { return fault_; }

    // The next line; false after the last.  Throws "Cannot open file %s" on a read error and
    // "Soubor se během práce změnil" when a regular file differs from what was counted.
    bool Next(std::string& line);
    // After the last line: reads what is left of a regular file and fails as Next does
    // when it differs from the counting pass (the file has grown).
    void CheckRest();

  private:
    std::string_view Read();
    std::string_view ReadBlock();
    void Snapshot();
    void Rewind();
    [[noreturn]] void Changed() const;

    std::string name_;
    Check check_;
    std::unique_ptr<InputFile> file_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<LineScanner> scanner_;
    std::size_t count_ = 0;
    std::optional<Problem> fault_;
    std::unique_ptr<Sha256> digest_;  // of the counting pass, while it reads
    std::uint64_t size_ = 0;
    std::string sha256_;

    bool counting_ = true;
    bool firstBlock_ = true;
    std::vector<std::uint64_t> digests_;  // one per block of the counting pass
    std::size_t block_ = 0;               // blocks read in this pass
    bool ended_ = false;                  // this pass has read to the end
    std::string memory_;                  // a stream's bytes
    bool memoryGiven_ = false;
    bool utf8_ = false;  // the file began with a byte-order mark
};

inline constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;
inline constexpr std::size_t kMaxStreamBytes = std::size_t{256} << 20;

}  // namespace kovrin
