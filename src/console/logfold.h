// How a terminal shows the run log of an image: the two lines of every block that the
// station accepted at its first attempt are left out (a front end counts them in its
// progress display instead), so that a download of thousands of blocks does not push the
// header, the requests and the faults out of the terminal's scroll-back.  Texts are
// code-page-1250 run-log lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// Whether a request or block is being sent again after one more run-log line: its repeat
// line starts it, the next reply ends it (`repeating`: the state before the line).
bool RepeatingAfter(std::string_view line, bool repeating);

// The block lines that a terminal leaves out: a block's send line and its reply, when the
// reply came right after the send line and the job went on.  Fed the run log's lines in
// order, it tells which to show; held lines are shown later, when the next line shows that
// something went wrong, or dropped when the next line shows the block went through.
class BlockFold {
  public:
    // The lines to show now, oldest first, for one more run-log line.
    std::vector<std::string> Take(std::string_view line);
    // The job has ended: a failed job shows what is held, a good one drops it.
    std::vector<std::string> End(bool failed);
    // Blocks left out so far.
    std::size_t Folded() const { return folded_; }
    // A request or block is being sent again and its reply has not come yet.
    bool Repeating() const { return repeating_; }

  private:
    std::vector<std::string> Release();
    std::optional<std::string> send_;   // a block's send line, its reply not yet seen
    std::optional<std::string> reply_;  // and its reply, held until the next line
    std::size_t folded_ = 0;
    bool repeating_ = false;
};

}  // namespace kovrin
