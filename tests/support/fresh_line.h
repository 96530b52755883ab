// Names for in-memory lines: each test makes its own line, under a name that no other line
// of the process has taken.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace kovrin::test {

// prefix + "-" + a count of the names given so far.
inline std::string FreshLineName(std::string_view prefix) {
    static std::atomic<int> next{0};
    return std::string(prefix) + "-" + std::to_string(next++);
}

}  // namespace kovrin::test
