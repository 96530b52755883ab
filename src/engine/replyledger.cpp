#include "engine/replyledger.h"

#include <algorithm>

namespace kovrin {

namespace {

// Answers seen before the usual turnaround is trusted, and how much later than it (beyond
// three times it) an answer must begin to be doubted: a station's own jitter, a loaded
// machine and a USB adapter's latency timer stay inside.
constexpr int kUsualSamples = 4;
constexpr std::chrono::milliseconds kSuspiciousMargin{40};

constexpr std::uint8_t kTextReply = 0x07;
constexpr std::uint8_t kTextService = 0xF5;
constexpr int kAddressDigits = 6;

int HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void ReplyLedger::StartJob(std::uint32_t closings, int station) {
    lateSeen_ = {};
    unsure_ = false;
    if (closings == learntClosings_ && station == learntStation_) return;
    ForgetStation();
    learntClosings_ = closings;
    learntStation_ = station;
}

void ReplyLedger::StartJob() {
    lateSeen_ = {};
    unsure_ = false;
    ForgetStation();
    learntStation_ = -1;
}

void ReplyLedger::ForgetStation() {
    echo_ = Echo::Unknown;
    wire_ = Wire::Unknown;
    realSamples_ = 0;
    lastBlock_.reset();
    usual_ = {};
    usualSamples_ = 0;
}

void ReplyLedger::Clear() {
    owed_.clear();
    StartJob();
}

std::chrono::milliseconds ReplyLedger::OwedFor() const {
    using std::chrono::milliseconds;
    const milliseconds wait = std::max(wait_, milliseconds(0));
    const auto late = std::chrono::ceil<milliseconds>(2 * lateSeen_);
    return std::min(std::max(2 * wait, late), 10 * wait);
}

bool ReplyLedger::Distinct(const Owed& debt, Target next) const {
    return ByAddress() && next.block && debt.target.block && debt.target.address != next.address;
}

void ReplyLedger::Settle(std::deque<Owed>::iterator debt, TimePoint now) {
    lateSeen_ = std::max(lateSeen_, now - debt->sent);
    owed_.erase(debt);
    for (Owed& o : owed_) o.since = std::max(o.since, now);
}

void ReplyLedger::Unanswered(Target target, TimePoint sent, std::uint32_t closings, bool quiet) {
    owed_.push_back({target, sent, sent, quiet, closings});
}

bool ReplyLedger::BlockOwed(std::uint32_t address) const {
    return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) {
        return o.target.block && o.target.address == address;
    });
}

std::optional<ReplyLedger::Duration> ReplyLedger::Usual() const {
    if (usualSamples_ < kUsualSamples) return std::nullopt;
    return usual_;
}

std::optional<ReplyLedger::Duration> ReplyLedger::Suspicious() const {
    const auto usual = Usual();
    if (!usual) return std::nullopt;
    return std::max<Duration>(3 * *usual, *usual + kSuspiciousMargin);
}

ReplyLedger::Verdict ReplyLedger::Judge(Target target, std::optional<std::uint32_t> named,
                                        TimePoint began, TimePoint earliest, int attempt) const {
    // Begun before the request was out: it answers something else.
    if (wire_ == Wire::Real && began != TimePoint{} && began < earliest) return Verdict::Early;
    if (echo_ == Echo::Other && target.block && attempt == 1 && began != TimePoint{}) {
        const auto suspicious = Suspicious();
        if (suspicious && began - earliest > *suspicious) return Verdict::Unconfirmed;
    }
    if (!ByAddress() || !named) return Verdict::Answer;
    if (target.block) return *named == target.address ? Verdict::Answer : Verdict::Late;
    if (target.names && *named == target.address) return Verdict::Answer;
    if (BlockOwed(*named) || named == lastBlock_) return Verdict::Late;
    return Verdict::Answer;
}

void ReplyLedger::Answered(Target target, std::optional<std::uint32_t> named, TimePoint sent,
                           TimePoint now, std::uint32_t closings, TimePoint began,
                           TimePoint earliest, bool judgeable) {
    // Only a reply that nothing else can have sent tells how the station answers blocks,
    // and whether the line takes time.  Once the count is unsure a second copy of an
    // earlier reply may be on its way, but not after the line has been quiet for a debt's
    // time before the request went out (the wait NextWait asks for), nor when the reply
    // names the very block that was sent: such an answer still teaches, so a job whose
    // first replies came twice still learns that its line keeps wire time.
    const bool quietBefore = lastReply_ == TimePoint{} || lastReply_ + OwedFor() <= sent;
    const bool namedHere = target.block && named == target.address && ByAddress();
    const bool alone = owed_.empty() && (!unsure_ || quietBefore || namedHere);
    lastReply_ = now;
    if (target.block && echo_ == Echo::Unknown && alone)
        echo_ = named == target.address ? Echo::Address : Echo::Other;
    if (wire_ == Wire::Unknown && alone && began != TimePoint{} && judgeable) {
        if (began < earliest)
            wire_ = Wire::Instant;
        else if (++realSamples_ >= kRealSamples)
            wire_ = Wire::Real;
    }
    if (alone && began != TimePoint{}) {
        const Duration turnaround = std::max<Duration>(began - earliest, Duration{});
        usual_ = usualSamples_ == 0 ? turnaround : (7 * usual_ + turnaround) / 8;
        ++usualSamples_;
    }
    if (target.block) lastBlock_ = target.address;
    const auto sameBlock = [&](const Owed& o) {
        return o.target.block && o.target.address == target.address;
    };
    if (ByAddress() && target.block && named == target.address) {
        // The station answers in order, and this reply is the block's (the answer or an
        // earlier send's): every reply still owed to what went before the block's oldest
        // debt would have come first.  They were lost, and nothing waits for them.
        owed_.erase(owed_.begin(), std::find_if(owed_.begin(), owed_.end(), sameBlock));
    }
    // The answer settles the oldest debt of this request; the answered attempt's own reply
    // may still come.  Debts of other blocks are no concern when replies name their block.
    const auto debt = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
        return !(ByAddress() && target.block) || sameBlock(o);
    });
    if (debt == owed_.end()) return;
    // Whose reply it was is not known: counted from the oldest attempt, how late it came is
    // what a station that stalls (and may stall again on the repeats waiting in the line)
    // needs the debts to run for.
    Settle(debt, now);
    owed_.push_back({target, sent, now, false, closings});
}

std::optional<ReplyLedger::TimePoint> ReplyLedger::NextWait(Target next, TimePoint now,
                                                            std::uint32_t closings,
                                                            TimePoint quietLimit) {
    const auto owedFor = OwedFor();
    // A closed port has dropped the replies with its queues; a debt past its time is lost
    // on the way there or back.
    std::erase_if(
        owed_, [&](const Owed& o) { return o.closings != closings || o.since + owedFor <= now; });
    for (const Owed& o : owed_)
        if (!Distinct(o, next)) return o.since + owedFor;
    // A second copy of a reply may still be on its way: nothing tells it from an answer,
    // but a block's name where the station names blocks.
    if (unsure_ && (!ByAddress() || (!next.block && !next.compared))) {
        const TimePoint quiet = std::min(lastReply_ + owedFor, quietLimit);
        if (quiet > now) return quiet;
    }
    // A close second copy of the last reply must come before the block, not after it.
    if (next.block && echo_ == Echo::Other && lastReply_ != TimePoint{}) {
        const TimePoint out = lastReply_ + kDuplicateWindow;
        if (out > now) return out;
    }
    return std::nullopt;
}

ReplyLedger::Dropped ReplyLedger::Late(std::optional<std::uint32_t> named, TimePoint now,
                                       bool unconfirmed) {
    lastReply_ = now;
    auto debt = owed_.begin();
    if (ByAddress() && named) {
        debt = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
            return o.target.block && o.target.address == *named;
        });
    } else if (ByAddress()) {
        const auto text =
            std::find_if(owed_.begin(), owed_.end(), [](const Owed& o) { return !o.target.block; });
        if (text != owed_.end()) debt = text;
    }
    if (debt == owed_.end()) {
        if (!unconfirmed) unsure_ = true;
        return Dropped::Stray;
    }
    const bool quiet = debt->quiet;
    Settle(debt, now);
    return quiet ? Dropped::Quiet : Dropped::Owed;
}

std::optional<std::uint32_t> ReplyLedger::NamedAddress(const std::uint8_t* reply, int n) {
    if (n < 2 || reply[0] != kTextReply || reply[1] != kTextService) return std::nullopt;
    while (n > 2 && reply[n - 1] <= 0x20) --n;
    if (n != 2 + 1 + kAddressDigits || reply[2] != '*') return std::nullopt;
    std::uint32_t address = 0;
    for (int k = 3; k < n; ++k) {
        const int digit = HexDigit(reply[k]);
        if (digit < 0) return std::nullopt;
        address = address << 4 | static_cast<std::uint32_t>(digit);
    }
    return address;
}

}  // namespace kovrin
