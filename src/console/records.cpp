/*
 * Picks the one line that sums up a run.
 */
#include "console/records.h"

#include "engine/messages.h"

namespace kovrin {

std::string ResultText(const RunSummary& summary, JobResult outcome) {
    if (outcome == JobResult::Done) {
        std::string_view done = msg::kDone;  // "=== Dokončeno: "
        done.remove_prefix(4);
        done.remove_suffix(2);
        return std::string(done);
    }
    // A recorded failure comes before the stop text, so a run stopped after a failed job still
    // shows that failure.
    if (!summary.lastFailureText.empty()) return summary.lastFailureText;
    std::string stopped(msg::kStopped);
    while (stopped.ends_with(' ')) stopped.pop_back();
    return stopped;
}

}  // namespace kovrin
