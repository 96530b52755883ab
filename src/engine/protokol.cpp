#include "protokol.h"

namespace kovrin {

void RunLog::Add(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::string RunLog::Line(int index) const {
    std::lock_guard lock(mutex_);
    return lines_.at(static_cast<std::size_t>(index));
}

int RunLog::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.size());
}

void RunLog::DeleteLast() {
    std::lock_guard lock(mutex_);
    if (!lines_.empty()) lines_.pop_back();
}

std::vector<std::string> RunLog::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace kovrin
