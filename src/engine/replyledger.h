// ReplyLedger: the replies the station may still send, and how a reply that arrives is told
// apart from the answer being waited for.
//
// Telegrams carry nothing that ties a reply to its request, so a reply that comes after its
// attempt stopped waiting could be taken for the answer to whatever is sent next.  Two
// things tell them apart:
//  - Counting, for any station.  Every attempt whose wait ended empty is owed a reply until
//    OwedFor() after it left the line.  When a later attempt of the same request is
//    answered, the answer settles the oldest debt (the station answers in order) and the
//    answered attempt becomes owed in its place.  Before the next request's first attempt
//    the owed replies are awaited (NextWait) and dropped (Late).  A reply that arrives
//    renews every debt still open: the station is answering, so what it still owes comes
//    one processing time after it, however long it was stalled.
//  - Addresses, for a station that answers a block with "*" and the block's first address
//    in six hexadecimal digits.  Learnt in each job from the first block reply that comes
//    while nothing is owed.  From then on a reply naming another block is a late one
//    (Judge), never the answer, and a block is sent without waiting for the replies owed to
//    other blocks: when they come they name their own.  Replies owed to text requests, and
//    to an earlier send of the same block, are still awaited, since nothing tells them from
//    the answer.  Since the station answers in order, a block's answer also ends every debt
//    older than the block's own: those replies would have come before it.
//
// Two more things rule out a reply whatever the count says:
//  - Time.  A reply whose first byte came before the request's last byte could have left
//    the line is not its answer (a duplicate, or an old reply held back).  Applied once the
//    line has shown that it keeps wire time: kRealSamples answers on a port opening that
//    nothing else can have sent, each to a request long enough on the wire to tell
//    (judgeable), came no earlier than that.  A pseudo-terminal or an in-memory line with an
//    unpaced peer delivers at once, and one such answer turns the rule off for the port; so
//    does an attempt that waited in vain after an early reply was put aside (LineIsInstant):
//    a slow machine may have made an instant line look real.
//  - Names, for a text request: while the station is known to name blocks, a reply naming a
//    block still owed, or the block last answered, is that block's, unless the request's own
//    answer names that address (an S8 record, a write command).
//  - Turnaround, for a station that does not name blocks.  A duplicate that comes while a
//    lost block's attempt waits looks like its answer in every way but one: it comes far
//    later than the station usually answers.  So a block's first attempt does not trust an
//    answer that begins later than Suspicious() after the request could have left the line
//    (Verdict::Unconfirmed): it is dropped, and the block, which the station may write twice,
//    goes again if nothing better comes.  A repeat trusts what comes, so a station that has
//    become slow costs one attempt per block, never the job.
//  - The duplicate window, for a station that does not name blocks.  A block goes out only
//    kDuplicateWindow after the last reply (NextWait), so that a close second copy of that
//    reply comes before it and is dropped.  A copy due while a block is on the wire would
//    come right after it (a half-duplex line holds it back), when the answer would, and
//    nothing could tell it from the answer of a block the station never got.  Copies that
//    come later still, at the moment a lost block's answer would, remain beyond any rule
//    here: only a read-back proves the memory of such a station.
// A reply owed to nobody (a duplicate, or one past its debt) makes the count unsure for the
// job: from then on a request goes out only after the line has been quiet for OwedFor()
// (NextWait), so that a second copy cannot be taken for its answer; with a station that names
// blocks only text requests wait so (a text reply names no block), and a read-back's reads
// do not (what they bring is compared).
//
// The latest that an owed reply has come in a job makes the debts run longer (a station or
// a machine that is slow); that, and whether the count became unsure, is learnt anew in
// every job.  How the station answers blocks and whether the line keeps wire time are kept
// for the port opening and station address they were learnt on.  Debts outlive a job, but
// not a closing of the port.
//
// Pure bookkeeping: no port, no thread, no clock of its own.  Every call that needs the time
// takes it (steady clock) from the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace kovrin {

class ReplyLedger {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // What a request is, for telling its replies apart: a text or reset request, or a block
    // named by the address of its first byte.  A text request whose answer names an address
    // ("*" and six digits: an S7/S8/S9 record, a write command) says so.
    struct Target {
        bool block = false;
        std::uint32_t address = 0;
        bool names = false;  // text: its answer names `address`
        // A read-back's read: its answer is compared with what was written, and a difference
        // is read again after the line has been quiet, so it need not wait for quiet first.
        bool compared = false;

        static Target Text() { return {}; }
        static Target Read() { return {false, 0, false, true}; }
        static Target Naming(std::uint32_t address) { return {false, address, true}; }
        static Target Block(std::uint32_t first) { return {true, first, true}; }
    };

    // Whether the line delivers replies no earlier than physics allows.
    enum class Wire {
        Unknown,  // no answer judged yet on this port opening
        Real,     // the first answer began after its request could have left the line
        Instant,  // it began earlier: no wire time (a pseudo-terminal, an in-memory line)
    };
    // Answers to judgeable requests that must come no earlier than physics allows before
    // the line counts as Real.
    static constexpr int kRealSamples = 3;
    // A reply that a line or an adapter hands over twice comes again within this; copies
    // that come later are far later than the station's usual answer (Verdict::Unconfirmed).
    static constexpr std::chrono::milliseconds kDuplicateWindow{20};

    // How the station answers blocks, as learnt in the running job.
    enum class Echo {
        Unknown,  // no block reply has been judged yet
        Address,  // "*" and the block's first address
        Other,    // anything else: replies are told apart by counting only
    };

    // attemptWait: how long one attempt waits for its reply.
    explicit ReplyLedger(std::chrono::milliseconds attemptWait) : wait_(attemptWait) {}

    void SetAttemptWait(std::chrono::milliseconds wait) { wait_ = wait; }
    // A new job: the lateness seen and the count's sureness are learnt anew; how the station
    // answers blocks and the line's wire time are kept while the port stays open (closings)
    // and the station address is the same.  Without arguments: everything anew.
    void StartJob(std::uint32_t closings, int station);
    void StartJob();
    // Nothing owed and nothing learnt.
    void Clear();

    Echo echo() const { return echo_; }
    Wire wire() const { return wire_; }
    // A reply owed to nobody came in this job.
    bool unsure() const { return unsure_; }
    std::size_t owed() const { return owed_.size(); }
    // How long after its request left the line, or after the station's last answer, a reply
    // may still come: two attempts' waits, or twice the latest an owed reply has come in this
    // job, at most ten waits (a station that answers later than that has lost it).
    std::chrono::milliseconds OwedFor() const;

    // An attempt for `target` that left the line at `sent` got no reply in its wait, or was
    // sent without waiting for one (quiet: its reply is dropped without a word).  closings is
    // the port's count of closings then.
    void Unanswered(Target target, TimePoint sent, std::uint32_t closings, bool quiet);

    // Whether a reply that arrived during a wait for `target` may be its answer.  named is
    // the block address the reply names (NamedAddress); began, when its first byte arrived,
    // and earliest, when the request's last byte could first have left the line (both the
    // default when not known: no judgement by time).
    // attempt: 1 for a request's first attempt.  Early: begun before the request was out.
    enum class Verdict { Answer, Late, Early, Unconfirmed };
    Verdict Judge(Target target, std::optional<std::uint32_t> named, TimePoint began = {},
                  TimePoint earliest = {}, int attempt = 1) const;
    // How long after its request could have left the line this station usually begins an
    // answer (learnt from answers nothing else can have sent), and from when on an answer
    // to a block's first attempt is not trusted; nullopt while too few were seen.
    std::optional<Duration> Usual() const;
    std::optional<Duration> Suspicious() const;

    // The reply judged Answer was taken for `target` at `now`; the answered attempt left the
    // line at `sent`.  began and earliest as for Judge; judgeable: the request is long enough
    // on the wire for its answer to tell whether the line takes time.
    void Answered(Target target, std::optional<std::uint32_t> named, TimePoint sent, TimePoint now,
                  std::uint32_t closings, TimePoint began = {}, TimePoint earliest = {},
                  bool judgeable = false);
    // An attempt's wait ended empty after a reply was put aside as Early: it was the answer,
    // on a line without wire time.
    void LineIsInstant() { wire_ = Wire::Instant; }

    // Before `next` is sent: drops the debts of an earlier port (closings differ) and those
    // past their time, and returns the deadline of the first debt still to be awaited, or
    // nullopt when nothing needs awaiting.  While the count is unsure (and blocks are not
    // named) the line must also have been quiet for OwedFor() since the last reply, but not
    // past quietLimit.
    // A block for a station that does not name blocks goes out no sooner than
    // kDuplicateWindow after the last reply: a second copy of that reply comes before it and
    // is dropped, never taken for its answer.  (A copy due while a request is on the wire
    // comes right after it, when the answer would: a half-duplex line holds it back.)
    std::optional<TimePoint> NextWait(Target next, TimePoint now, std::uint32_t closings,
                                      TimePoint quietLimit = TimePoint::max());

    // A reply that is not the answer arrived at `now` (during a wait, between requests, or
    // judged Late): it settles the debt it belongs to, if any; one owed to nobody makes the
    // count unsure.
    enum class Dropped {
        Stray,  // owed to nobody
        Owed,   // the reply of an earlier attempt
        Quiet,  // the reply of a request sent without waiting: dropped without a word
    };
    // unconfirmed: it was judged Unconfirmed, which is no sign of a duplicate.
    Dropped Late(std::optional<std::uint32_t> named, TimePoint now, bool unconfirmed = false);

    // The block address a reply names: a text reply (07 F5 text) whose text, without
    // trailing bytes 0x00..0x20, is "*" and six hexadecimal digits.  n as prijmi gives it.
    static std::optional<std::uint32_t> NamedAddress(const std::uint8_t* reply, int n);

  private:
    struct Owed {
        Target target;
        TimePoint sent;   // the attempt left the line
        TimePoint since;  // owed until since + OwedFor()
        bool quiet;
        std::uint32_t closings;  // the port's count of closings when it was sent
    };

    bool ByAddress() const { return echo_ == Echo::Address; }
    // What was learnt of the station and its line (echo_ to usualSamples_) goes.
    void ForgetStation();
    bool BlockOwed(std::uint32_t address) const;
    // The reply to this debt can be told from the answer to `next` by its address.
    bool Distinct(const Owed& debt, Target next) const;
    // Takes the debt out, learns how late its reply came and renews the others.
    void Settle(std::deque<Owed>::iterator debt, TimePoint now);

    std::chrono::milliseconds wait_;
    std::deque<Owed> owed_;  // oldest first
    Duration lateSeen_{};
    Echo echo_ = Echo::Unknown;
    Wire wire_ = Wire::Unknown;
    int realSamples_ = 0;  // judgeable answers that came no earlier than physics allows
    std::optional<std::uint32_t> lastBlock_;  // the block last answered
    bool unsure_ = false;
    TimePoint lastReply_{};  // the last reply seen, answer or not
    Duration usual_{};       // a running mean of answer turnarounds
    int usualSamples_ = 0;
    // What echo_, wire_ and lastBlock_ were learnt on.
    std::uint32_t learntClosings_ = 0;
    int learntStation_ = -1;
};

}  // namespace kovrin
