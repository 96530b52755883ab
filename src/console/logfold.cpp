/*
 * Folds uneventful block exchanges out of the lines to show. BlockFold::Take holds back a block's
 * send line and then its reply; the next line decides whether the pair is dropped and counted or
 * shown ahead of it. Lines must come in log order, and End settles what is still held when the job
 * is over.
 */
#include "console/logfold.h"

#include "engine/messages.h"

namespace kovrin {

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

bool IsBlockSend(std::string_view line) {
    return StartsWith(line, msg::kSendingSBlock) || StartsWith(line, msg::kSendingNBlock);
}

// Lines after a block's reply that show the job went on past it: the next block, a
// request, or the job's good end.  Anything else (a failure above all) shows the block.
bool GoesOn(std::string_view line) {
    return IsBlockSend(line) || StartsWith(line, msg::kSendingCommand) ||
           StartsWith(line, msg::kProcessed) || StartsWith(line, msg::kDone);
}

}  // namespace

// Any other line keeps the state, so it lasts from a repeat until the next reply.
bool RepeatingAfter(std::string_view line, bool repeating) {
    if (StartsWith(line, msg::kRepeatingCommand) || StartsWith(line, msg::kRepeatingSBlock) ||
        StartsWith(line, msg::kRepeatingNBlock))
        return true;
    if (StartsWith(line, msg::kReply) || StartsWith(line, msg::kBlockReply)) return false;
    return repeating;
}

// Send 1, reply 1, send 2 returns nothing three times: the third line folds the first pair and is
// itself held.
std::vector<std::string> BlockFold::Take(std::string_view line) {
    repeating_ = RepeatingAfter(line, repeating_);

    std::vector<std::string> shown;
    if (reply_) {
        if (GoesOn(line)) {
            send_.reset();
            reply_.reset();
            ++folded_;
        } else {
            shown = Release();
        }
    } else if (send_) {
        if (StartsWith(line, msg::kBlockReply)) {
            reply_ = std::string(line);
            return shown;
        }
        shown = Release();
    }
    if (IsBlockSend(line))
        send_ = std::string(line);
    else
        shown.emplace_back(line);
    return shown;
}

// A send line still without its reply is shown even after a good end.
std::vector<std::string> BlockFold::End(bool failed) {
    repeating_ = false;
    if (failed || !reply_) return Release();
    send_.reset();
    reply_.reset();
    ++folded_;
    return {};
}

// The resets are needed because a moved-from optional still counts as holding a value.
std::vector<std::string> BlockFold::Release() {
    std::vector<std::string> held;
    if (send_) held.push_back(std::move(*send_));
    if (reply_) held.push_back(std::move(*reply_));
    send_.reset();
    reply_.reset();
    return held;
}

}  // namespace kovrin
