// The run log ("protokol"): an ordered list of code-page-1250 lines guarded by its own lock.
// The console owns it; the worker appends to it through ThDo::AddLog.
//
// The lines lie back to back in blocks of text, found through a small record each, so that a
// log of hundreds of thousands of lines (two per block of a large image) stays compact.
//
// Thread safety: every member takes the lock; Add, Line and Count may be called from any
// thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

class RunLog {
  public:
    void Add(std::string_view line);
    std::string Line(int index) const;  // index must be below Count()
    int Count() const;
    void DeleteLast();
    std::vector<std::string> Lines() const;  // a copy of every line

  private:
    struct Where {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::string_view At(const Where& w) const;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t lastSize_ = 0;  // size of the last block
    std::size_t lastUsed_ = 0;  // bytes used in it
    std::vector<Where> lines_;
};

}  // namespace kovrin
