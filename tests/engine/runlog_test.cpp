// The run log past what it keeps in memory: lines moved out to its scratch file read back
// byte for byte, one at a time, by ranges and in one walk, and the last lines deleted from
// either side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/protokol.h"

namespace kovrin {
namespace {

// Line i: lengths from 0 to 299, every byte value among them (CR, LF and NUL too), and one
// line longer than a block.
std::string LineOf(int i) {
    if (i == 7000) return std::string(RunLog::kBlockSize + 5, 'L');
    std::string line(static_cast<std::size_t>(i * 7 % 300), '\0');
    for (std::size_t p = 0; p < line.size(); ++p)
        line[p] = static_cast<char>((static_cast<std::size_t>(i) * 31 + p) & 0xFF);
    return line;
}

constexpr int kLines = 40000;  // about 6 MiB: most of it goes out

class LongLog : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < kLines; ++i) log.Add(LineOf(i));
    }
    RunLog log;
};

TEST_F(LongLog, KeepsOnlyTheNewestBlocksInMemory) {
    EXPECT_EQ(log.Count(), kLines);
    EXPECT_LE(log.MemoryBytes(), (RunLog::kMemoryBlocks + 1) * RunLog::kBlockSize);
}

TEST_F(LongLog, EveryLineReadsBackAsItWasAdded) {
    // One by one, backwards (no read cursor helps), then forwards.
    for (int i = kLines - 1; i >= 0; i -= 97) ASSERT_EQ(log.Line(i), LineOf(i)) << i;
    for (int i = 0; i < kLines; i += 13) ASSERT_EQ(log.Line(i), LineOf(i)) << i;
    // Ranges, across a mark, across the file's end into memory, cut at the log's end.
    for (const auto& [first, count] : std::vector<std::pair<int, int>>{
             {0, 300}, {250, 20}, {kLines - 30000, 29000}, {kLines - 5, 50}, {-3, 2}}) {
        const std::vector<std::string> lines = log.Lines(first, count);
        const int from = std::max(first, 0);
        const int n = std::max(0, std::min(first + count, kLines) - from);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(n)) << first;
        for (int i = 0; i < n; ++i) ASSERT_EQ(lines[i], LineOf(from + i)) << from + i;
    }
    int next = 0;
    log.ForEach([&](std::string_view line) { ASSERT_EQ(line, LineOf(next++)); });
    EXPECT_EQ(next, kLines);
}

TEST_F(LongLog, DeletesTheLastLinesFromMemoryAndThenFromTheFile) {
    // Down to a count well inside what went out, then grown again.
    const int keep = 1000;
    for (int n = kLines; n > keep; --n) log.DeleteLast();
    ASSERT_EQ(log.Count(), keep);
    EXPECT_EQ(log.Line(keep - 1), LineOf(keep - 1));
    log.Add("after");
    for (int i = keep; i < keep + 20000; ++i) log.Add(LineOf(i));
    EXPECT_EQ(log.Line(keep), "after");
    EXPECT_EQ(log.Line(keep - 1), LineOf(keep - 1));
    EXPECT_EQ(log.Line(keep + 1), LineOf(keep));
    EXPECT_EQ(log.Line(keep + 20000), LineOf(keep + 19999));
}

}  // namespace
}  // namespace kovrin
