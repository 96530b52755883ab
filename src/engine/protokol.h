// The run log ("protokol"): an ordered list of code-page-1250 lines guarded by its own lock.
// The console owns it; the worker appends to it through ThDo::AddLog.
//
// Thread safety: every member takes the lock; Add, Line and Count may be called from any
// thread at once.
#pragma once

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
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace kovrin
