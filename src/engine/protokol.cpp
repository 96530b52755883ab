#include "protokol.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kovrin {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

std::string_view RunLog::At(const Where& w) const {
    return {blocks_[w.block].get() + w.offset, w.length};
}

void RunLog::Add(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (blocks_.empty() || lastSize_ - lastUsed_ < line.size()) {
        // A line never spans two blocks; a longer one gets a block of its own.
        lastSize_ = std::max(kBlock, line.size());
        blocks_.push_back(std::make_unique<char[]>(lastSize_));
        lastUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + lastUsed_, line.data(), line.size());
    lines_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                      static_cast<std::uint32_t>(lastUsed_),
                      static_cast<std::uint32_t>(line.size())});
    lastUsed_ += line.size();
}

std::string RunLog::Line(int index) const {
    std::lock_guard lock(mutex_);
    return std::string(At(lines_.at(static_cast<std::size_t>(index))));
}

int RunLog::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.size());
}

void RunLog::DeleteLast() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return;
    const Where last = lines_.back();
    lines_.pop_back();
    // Its text is given back when it ends the last block, as a save's signature line does.
    if (last.block == blocks_.size() - 1 && last.offset + last.length == lastUsed_)
        lastUsed_ = last.offset;
}

std::vector<std::string> RunLog::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> copy;
    copy.reserve(lines_.size());
    for (const Where& w : lines_) copy.emplace_back(At(w));
    return copy;
}

}  // namespace kovrin
