// Read-back in the block transfer: the station's memory read back after a download and
// compared with what its blocks carried (engine/readback.h holds the pure parts).
//
// Read requests are text requests (47 F5 text 0A) sent through the same attempt loop as any
// other, but they are not logged one by one: an image of 1 MiB takes some ten thousand of
// them.  The run log gets a line when the read-back starts and one when it matched; a
// repeat, a silence or noise is logged as for any request.
#include <algorithm>
#include <chrono>

#include "engine/blocktransfer.h"
#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/workerstate.h"
#include "link/ucom.h"
#include "platform/text.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

// A read reply's characters besides its hexadecimal digits: the telegram's head, DA, SA,
// FC 07, F5, FCS and end.
constexpr std::int64_t kReadReplyFrame = 10;

}  // namespace

void BlockTransfer::VerifySent() {
    if (!readBack_.on || sent_.empty()) return;
    const std::string bytes = std::to_string(sent_.Bytes()) + std::string(msg::kReadBackBytes);
    state_.AddLog(std::string(msg::kReadBackStart) + bytes);
    // The receiver takes a telegram's body within one read time-out: on a slow line a long
    // read reply would never arrive whole (100 bytes at 2400 Bd are 210 characters, 875 ms),
    // so each read asks for no more than that time carries.
    const auto character = CharacterTime(port_.lineSettings());
    const auto readTime = std::chrono::milliseconds(port_.timeouts().ReadTotalTimeoutConstant);
    int carried = readback::kMaxReadMax;
    if (character.count() > 0)
        carried = static_cast<int>((readTime / character - kReadReplyFrame) / 2);
    const int readMax = std::clamp(std::min(readBack_.readMax, carried), 1, readback::kMaxReadMax);
    for (const readback::ReadRun& run : readback::PlanReads(sent_, readMax)) {
        if (!readback::Compare(sent_, run, ReadBackRun(run))) continue;
        // A read's reply carries no address: a second copy of an earlier read's reply, taken
        // for this one, looks like a difference.  What the station holds reads the same
        // again once the line has been quiet.
        attempts_.QuietLine();
        if (const auto difference = readback::Compare(sent_, run, ReadBackRun(run)))
            reply::Fail(readback::DifferenceText(*difference));
    }
    sent_.Clear();
    state_.AddLog(std::string(msg::kReadBackMatch) + bytes);
}

std::vector<int> BlockTransfer::ReadBackRun(const readback::ReadRun& run) {
    const std::string text = readback::RequestText(readBack_.format, run);
    const int count = FillTextRequest(request_, text);
    const std::string quoted = QuoteLine(text);
    std::uint8_t answer[reply::kBufferSize];
    std::string got;
    for (int attempt = 1; attempt <= attempts_.retries(); ++attempt) {
        // A reply that is no answer to the read (a late reply of an earlier request taken
        // for it, say): the read changes nothing, so it is simply asked again.
        if (attempt > 1) attempts_.LogRepeat(std::string(msg::kRepeatingCommand) + quoted, attempt);
        int n = attempts_.Run(request_, count, msg::kRepeatingCommand, quoted, answer,
                              /*noReply=*/false, ReplyLedger::Target::Read());
        n = reply::Trim(answer, n);
        if (!payload::IsTextReply(answer, n)) {
            got = reply::Describe(answer, n);
            continue;
        }
        got.assign(reinterpret_cast<const char*>(answer + 2));
        if (reply::IsNegative(got)) {
            state_.AddLog(std::string(msg::kReply) + reply::LogText(got));
            reply::Fail(msg::kNegativeReply);
        }
        if (auto bytes = readback::ParseReply(got, run.count)) return std::move(*bytes);
        got = reply::LogText(got);
    }
    reply::Fail(std::string(msg::kReadBackMalformed) + got);
}

}  // namespace kovrin
