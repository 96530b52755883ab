// The block lines a terminal leaves out of the run log, and the repeats it follows.
#include "console/logfold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/messages.h"

namespace kovrin {
namespace {

using Lines = std::vector<std::string>;

// The default empty rest gives the bare message, as for kNoReply, which these tests use without
// any text after it.
std::string S(std::string_view prefix, const char* rest = "") {
    return std::string(prefix) + rest;
}

// Feeds the lines, then the job's end; what is shown, in order.
Lines Shown(const Lines& log, bool failed, BlockFold& fold) {
    // Take may answer one line with none, when it is left out or held, or with several, when a
    // held block is let go, so the results are joined in the order they come.
    Lines shown;
    for (const std::string& line : log)
        for (std::string& l : fold.Take(line)) shown.push_back(std::move(l));
    // End has to follow the last line, because a block may still be held then: with failed false
    // it is left out, with true it comes back here.
    for (std::string& l : fold.End(failed)) shown.push_back(std::move(l));
    return shown;
}

// Folded counts blocks, not lines: the clean image loses four lines, s1, r1, n2 and r2, and counts
// 2. Any other line between a block and its reply makes that block show whole and leaves it out of
// the count.
TEST(BlockFold, AcceptedBlocksAreLeftOutAndEverythingElseStays) {
    const std::string start = S(msg::kStart, "16.12.2026 10:00:00 COM: ... -");
    const std::string s1 = S(msg::kSendingSBlock, "010000"), r1 = S(msg::kBlockReply, "*010000");
    const std::string n2 = S(msg::kSendingNBlock, "010080"), r2 = S(msg::kBlockReply, "*010080");
    const std::string rep2 = S(msg::kRepeatingNBlock, "010080");
    const std::string noise = S(msg::kNoise, "1zn.)");
    const std::string late = S(msg::kLateReplyDiscarded, "*010000");
    const std::string request = S(msg::kSendingCommand, "S804010000FA");
    // The same text as r1 but under the command's prefix, so it stays: the prefix and not the "*"
    // tells a block's reply from a command's.
    const std::string reply = S(msg::kReply, "*010000");
    const std::string processed = S(msg::kProcessed, "3 řádek");
    const std::string done = S(msg::kDone, "16.12.2026 10:00:01 ===");
    const std::string failure = "Soubor:a.s24 řádek:2 :Nesprávná odpověď ";
    const std::string aborted = S(msg::kAborted, "16.12.2026 10:00:01 ===");
    const std::string bad = S(msg::kBlockReply, "?");
    const struct {
        const char* name;
        Lines log;
        bool failed;
        Lines shown;
        std::size_t folded;
    } cases[] = {
        {"clean image",
         {start, s1, r1, n2, r2, request, reply, processed, done},
         false,
         {start, request, reply, processed, done},
         2},
        {"a repeated block shows whole, its neighbours not",
         {start, s1, r1, n2, S(msg::kNoReply), rep2, r2, processed, done},
         false,
         {start, n2, S(msg::kNoReply), rep2, r2, processed, done},
         1},
        {"noise between a block and its reply",
         {start, s1, noise, r1, done},
         false,
         {start, s1, noise, r1, done},
         0},
        {"a late reply dropped before a block's reply",
         {start, s1, late, r1, n2, r2, done},
         false,
         {start, s1, late, r1, done},
         1},
        {"a rejected reply stays with the failure after it",
         {start, s1, r1, n2, bad, failure, aborted},
         true,
         {start, n2, bad, failure, aborted},
         1},
        {"the job's last block, its end line not yet there", {start, s1, r1}, false, {start}, 1},
        {"a failed job shows the block it held", {start, s1, r1}, true, {start, s1, r1}, 0},
    };
    for (const auto& c : cases) {
        // A new fold for each case, so that neither a held block nor the count carries over.
        BlockFold fold;
        EXPECT_EQ(Shown(c.log, c.failed, fold), c.shown) << c.name;
        // Read only after Shown has called End: the same three lines count 1 when the job ends
        // well and 0 when it fails.
        EXPECT_EQ(fold.Folded(), c.folded) << c.name;
    }
}

TEST(BlockFold, RepeatingFromTheRepeatUntilTheReply) {
    BlockFold fold;
    fold.Take(S(msg::kSendingSBlock, "010000"));
    fold.Take(S(msg::kNoReply));
    EXPECT_FALSE(fold.Repeating()) << "a wait that ended empty is no repeat yet";
    fold.Take(S(msg::kRepeatingSBlock, "010000"));
    EXPECT_TRUE(fold.Repeating());
    // Another empty wait does not end the repeat; only the block's reply below does.
    fold.Take(S(msg::kNoReply));
    EXPECT_TRUE(fold.Repeating());
    fold.Take(S(msg::kBlockReply, "*010000"));
    EXPECT_FALSE(fold.Repeating());

    // The same fold goes on, now with a command, whose repeat ends at kReply instead of
    // kBlockReply.
    fold.Take(S(msg::kSendingCommand, "I000000"));
    fold.Take(S(msg::kRepeatingCommand, "I000000"));
    EXPECT_TRUE(fold.Repeating());
    fold.Take(S(msg::kReply, "ok"));
    EXPECT_FALSE(fold.Repeating());

    fold.Take(S(msg::kRepeatingCommand, "I000001"));
    // No reply came, so the job's end itself must clear the state.
    fold.End(true);
    EXPECT_FALSE(fold.Repeating()) << "a job that failed while repeating";
}

}  // namespace
}  // namespace kovrin
