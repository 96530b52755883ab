// The run log ("protokol"): an ordered list of code-page-1250 lines guarded by its own lock.
// The console owns it; the worker appends to it through ThDo::AddLog.
//
// The lines lie back to back in blocks of text, found through a small record each.  Only
// the newest blocks (kMemoryBlocks of 64 KiB) stay in memory: older ones go to a scratch
// file in the system's temporary folder, as records of a 4-byte length and the line's
// bytes, with the offset of every kMarkEvery-th record kept to find a line again.  So a run
// of any length holds about 1 MiB of its log in memory; a line that has gone to the file is
// read back when it is asked for.  When no scratch file can be made or written (no
// temporary folder, a full disk), the lines simply stay in memory: none is ever lost.
//
// Thread safety: every member takes the lock; Add, Line, Lines and Count may be called from
// any thread at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

class ScratchFile;

class RunLog {
  public:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr std::size_t kMemoryBlocks = 16;
    static constexpr int kMarkEvery = 256;

    RunLog();
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    void Add(std::string_view line);
    std::string Line(int index) const;  // index must be below Count()
    int Count() const;
    void DeleteLast();
    // Lines first to first + count - 1 (cut to the log), oldest first: what a pane that
    // scrolls back over the whole log shows.
    std::vector<std::string> Lines(int first, int count) const;
    // A copy of every line: for small logs (tests); a long run's log does not fit.
    std::vector<std::string> Lines() const;
    // Calls take with every line in order, one at a time, under the lock (nothing is added
    // meanwhile): how a save walks the log without copying it.  A failure that take throws
    // ends the walk and passes on.
    //
    // Line, Lines and ForEach throw Exception "Protokol nelze přečíst z dočasného souboru"
    // when a line that went to the scratch file cannot be read back.
    void ForEach(const std::function<void(std::string_view)>& take) const;
    // Bytes of line text held in memory, for the bench and the tests.
    std::size_t MemoryBytes() const;

  private:
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Block {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        std::size_t used = 0;
        std::vector<Span> lines;
    };
    class Reader;  // reads the scratch file's records in order

    // Under mutex_.
    void MoveOut();  // the oldest block to the scratch file
    void ReadOut(int first, int count,
                 const std::function<void(std::string_view)>& take) const;  // lines in the file
    void Walk(int first, int count, const std::function<void(std::string_view)>& take) const;
    void DropLastOut();  // the last line in the file

    mutable std::mutex mutex_;
    std::deque<Block> blocks_;  // the newest lines; its first line is line outLines_
    int count_ = 0;
    int outLines_ = 0;  // lines 0 .. outLines_ - 1 are in the scratch file
    std::unique_ptr<ScratchFile> scratch_;
    bool noScratch_ = false;            // none could be made or written: everything stays here
    std::uint64_t outBytes_ = 0;        // the end of the records in the file
    std::vector<std::uint64_t> marks_;  // marks_[k]: the offset of record k * kMarkEvery
    std::size_t memoryBytes_ = 0;
    // Where the last read from the file ended, so that reading on from there (a display
    // that catches up line by line) does not start again from a mark.
    mutable int cursorLine_ = -1;
    mutable std::uint64_t cursorOffset_ = 0;
};

}  // namespace kovrin
