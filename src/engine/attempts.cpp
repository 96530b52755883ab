// The attempt loop: requests and blocks sent, their replies awaited and told apart from
// late ones, and what the line brought on the way logged (engine/attempts.h).
#include "engine/attempts.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/workerstate.h"
#include "link/trace.h"
#include "protocol/block.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

using reply::Fail;

// Bytes on the line of a telegram carrying a payload of n bytes: the fixed-length telegram
// for one byte, else the variable-length one (head 68 LE LE 68, DA, SA, payload, FCS, 16).
constexpr int TelegramBytes(int payload) {
    return payload == 1 ? 6 : payload + 8;
}
// A block's reply: 07 F5 and "*" with six digits, framed.
constexpr int kShortReplyBytes = TelegramBytes(9);

// A request at least this long on the wire tells, by when its answer begins, whether the
// line keeps wire time: longer than a loaded machine takes to pass an instant line's answer
// on, and shorter than a block at 38400 Bd with four bytes in it (9 ms).
constexpr std::chrono::milliseconds kJudgeableWire{5};

}  // namespace

int FillTextRequest(Request& request, std::string_view text) {
    request.functionCode = reply::kTextFunction;
    request.serviceByte = reply::kTextService;
    if (text.size() + 3 > kMaxPayload) {
        // Too long for a telegram: odesli refuses it in the first attempt.  Nothing is
        // copied, so nothing is written past the buffer.
        return static_cast<int>(kMaxPayload) + 1;
    }
    std::memcpy(request.payload, text.data(), text.size());
    request.payload[text.size()] = 0x0A;
    return static_cast<int>(text.size()) + 3;
}

void Attempts::SetWaitPolls(std::int32_t n) {
    waitPolls_ = n;
    ledger_.SetAttemptWait(std::chrono::milliseconds(10 * static_cast<std::int64_t>(n)));
}

void Attempts::StartJob() {
    failedWait_.reset();
    ledger_.StartJob(port_.closings(), port_.channel(1).station.load());
    ledger_.SetAttemptWait(AttemptWait());
}

void Attempts::LogRepeat(std::string_view text, int attempt) {
    WorkerCounters::Add(state_.counters.repeats);
    state_.warning.store(true);
    state_.AddLog(text);
    if (TelegramTrace* t = port_.trace()) t->Repeat(attempt, retries_);
}

// Replies matched to requests: the ledger (replyledger.h) keeps what is owed and judges
// what arrives.  Before a request's first attempt the replies it must not be confused with
// are awaited and dropped (SettleLine).  Each attempt waits until the station's own time
// has passed after the request left the line; a reply that names another block meanwhile
// is dropped and the wait goes on.  A request answered at its first attempt owes nothing:
// a clean line pays nothing.
int Attempts::Run(const Request& request, int count, std::string_view repeatPrefix,
                  std::string_view repeatRest, std::uint8_t* reply, bool noReply,
                  ReplyLedger::Target target, bool shortAck) {
    using Clock = std::chrono::steady_clock;
    SettleLine(target);
    // What the line brings from here to a failure, for its diagnosis.
    const LineCensus before = port_.Census();
    const auto character = CharacterTime(port_.lineSettings());
    const auto requestWire = character * TelegramBytes(count);
    const auto replyWire = character * kShortReplyBytes;
    auto wait = AttemptWait();
    for (int attempt = 1; attempt <= retries_; ++attempt) {
        if (state_.stopRequested.load()) Fail(msg::kStopped);
        if (attempt > 1) {
            std::string repeat(repeatPrefix);
            repeat += repeatRest;
            LogRepeat(repeat, attempt);
        }
        const auto start = Clock::now();
        port_.odesli(1, request.bytes(), count);
        // The write may return once the driver has the bytes or once they are out: the
        // request has left the line at the later of that and its wire time after the start.
        const auto sent = std::max(start + requestWire, Clock::now());
        // No answer can begin before the request's last character is on its way.
        const auto earliest = start + requestWire - character;
        if (noReply) {
            ledger_.Unanswered(target, sent, port_.closings(), /*quiet=*/true);
            return 0;
        }
        // The time-out is the station's own time: a short reply's wire time comes on top.
        // A rig that sets no wait at all takes only what has already come.
        Arrival arrival{target, earliest, attempt, shortAck};
        const int n = waitPolls_ > 0 ? WaitForReply(arrival, reply, sent, wait + replyWire)
                                     : WaitForReply(arrival, reply, Clock::now(), {});
        // A short acknowledgement where none answers counted as noise, also when nothing
        // else came: its start byte is no reply's.
        if (n == 0) port_.AddRxStarts(arrival.noise);
        if (n == 0 && arrival.early) ledger_.LineIsInstant();
        const bool noisy = PostWaitReport();
        if (n != 0) {
            ledger_.Answered(target, ReplyLedger::NamedAddress(reply, n), sent, Clock::now(),
                             port_.closings(), arrival.began, earliest,
                             requestWire >= kJudgeableWire);
            return n;
        }
        if (TelegramTrace* t = port_.trace()) t->EmptyWait(Clock::now() - sent);
        ledger_.Unanswered(target, sent, port_.closings(), /*quiet=*/false);
        state_.warning.store(true);
        if (noisy) WorkerCounters::Add(state_.counters.unrecognised);
        state_.AddLog(noisy ? msg::kUnrecognised : msg::kNoReply);
        // A port that came back: the request goes again as a first attempt, the wait as the
        // new connection allows.
        if (AwaitPort()) {
            attempt = 0;
            wait = AttemptWait();
            SettleLine(target);
        }
    }
    FailedWait failed;
    failed.census = CensusSince(before, port_.Census());
    failed.deviceFailure = port_.LastDeviceFailure();
    failed.station = port_.channel(1).station.load();
    failed.source = port_.channel(1).source.load();
    failed.attempts = retries_;
    failedWait_ = std::move(failed);
    Fail(msg::kStationSilent);
}

int Attempts::WaitForReply(Arrival& arrival, std::uint8_t* reply,
                           std::chrono::steady_clock::time_point sent,
                           std::chrono::steady_clock::duration stationTime) {
    using Clock = std::chrono::steady_clock;
    auto deadline = sent + stationTime;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        int polls = static_cast<int>(std::max<std::int64_t>(left.count(), 0) + 9) / 10;
        port_.prijmi(1, reply, polls, &arrival.began);
        if (polls == 0) return 0;
        // 0xE5 is one byte: any burst of noise holds it.  It answers only a request that
        // expects the short acknowledgement; elsewhere it is noise and the wait goes on.
        if (polls == -1 && !arrival.shortAck) {
            ++arrival.noise;
            continue;
        }
        const auto verdict = ledger_.Judge(arrival.target, ReplyLedger::NamedAddress(reply, polls),
                                           arrival.began, arrival.earliest, arrival.attempt);
        if (verdict == ReplyLedger::Verdict::Answer) return polls;
        if (verdict == ReplyLedger::Verdict::Early) arrival.early = true;
        // The station has just answered an earlier attempt: it works through the requests
        // that waited in the line, and this one comes after it.  Its own time starts now.
        if (DiscardReply(reply, polls, verdict == ReplyLedger::Verdict::Unconfirmed))
            deadline = std::max(deadline, Clock::now() + stationTime);
    }
}

void Attempts::SettleLine(ReplyLedger::Target next) {
    using Clock = std::chrono::steady_clock;
    std::uint8_t reply[reply::kBufferSize];
    // A line that never falls quiet (a station that babbles) holds a request back this long
    // at most.
    const auto quietLimit = Clock::now() + 10 * ledger_.OwedFor();
    while (!state_.stopRequested.load()) {
        const auto deadline = ledger_.NextWait(next, Clock::now(), port_.closings(), quietLimit);
        if (!deadline) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        // Waits of at most 50 ms, so that a stop is not held up.
        int polls = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 50) + 9) / 10;
        port_.prijmi(1, reply, polls);
        if (polls != 0) DiscardReply(reply, polls);
    }
    // A stop leaves what is still owed to the next request, whose wait is bounded by the
    // same deadlines (long past by then, most likely).
    for (;;) {
        int polls = 0;
        port_.vezmi(1, reply, polls);
        if (polls == 0) break;
        DiscardReply(reply, polls);
    }
}

bool Attempts::DiscardReply(std::uint8_t* reply, int n, bool unconfirmed) {
    // A short acknowledgement that nothing waits for is a noise byte, and stays counted.
    if (n == -1) return false;
    // Its start byte was counted with the others; it is no noise.
    port_.LowerRxStarts();
    const auto now = std::chrono::steady_clock::now();
    const auto dropped = ledger_.Late(ReplyLedger::NamedAddress(reply, n), now, unconfirmed);
    if (TelegramTrace* t = port_.trace()) t->LateReplyDropped();
    if (dropped == ReplyLedger::Dropped::Quiet) return true;
    WorkerCounters::Add(state_.counters.lateDropped);
    state_.warning.store(true);
    state_.AddLog(std::string(msg::kLateReplyDiscarded) + reply::Describe(reply, n));
    return dropped == ReplyLedger::Dropped::Owed;
}

bool Attempts::PostWaitReport() {
    // rxStarts counts every byte read where a telegram could start, the start byte of the
    // expected reply included: take that one away, and what is left is noise, shown as it
    // is counted (one stray byte before a reply reads "1zn.").  Telegrams
    // already queued for the worker are replies that come late, not noise: their start
    // bytes stay counted until they are taken and dropped.
    port_.LowerRxStarts();
    if (const char* error = port_.TakeLastError()) {
        WorkerCounters::Add(state_.counters.lineErrors);
        state_.AddLog(error);
    }
    // The system's reason for a failing device (an unplugged adapter), once.
    if (std::string failure = port_.TakeDeviceFailure(); !failure.empty()) state_.AddLog(failure);
    int noise = port_.TakeRxStarts();
    const int queued = std::min(noise, port_.channel(1).rxQueue.Count());
    if (queued > 0) {
        noise -= queued;
        port_.AddRxStarts(queued);
    }
    if (noise == 0) return false;
    WorkerCounters::Add(state_.counters.noiseReports);
    state_.warning.store(true);
    state_.AddLog(std::string(msg::kNoise) + std::to_string(noise) + std::string(msg::kNoiseEnd));
    return true;
}

std::chrono::milliseconds Attempts::AttemptWait() const {
    const std::chrono::milliseconds polls(10 * static_cast<std::int64_t>(waitPolls_));
    const std::chrono::milliseconds timeout(port_.timeouts().ReadTotalTimeoutConstant);
    const auto extra = std::chrono::ceil<std::chrono::milliseconds>(port_.extraLatency());
    return (timeout > kStandardWait ? std::max(polls, timeout) : polls) + extra;
}

bool Attempts::AwaitPort() {
    using Clock = std::chrono::steady_clock;
    if (portWait_.count() <= 0 || !port_.DeviceFailed()) return false;
    // The system's reason first, as a failing device's attempts log it.
    if (std::string failure = port_.TakeDeviceFailure(); !failure.empty()) state_.AddLog(failure);
    const std::string name = port_.portName();
    state_.warning.store(true);
    state_.AddLog(std::string(msg::kPortLost) + name + " " + state_.Stamp() +
                  std::string(msg::kPortWaiting) + std::to_string(portWait_.count()) +
                  std::string(msg::kPortSeconds));
    const auto deadline = Clock::now() + portWait_;
    std::string reason;
    for (;;) {
        if (state_.stopRequested.load()) reply::Fail(msg::kStopped);
        if (port_.Reopen(reason)) break;
        if (Clock::now() >= deadline) {
            // Why the last try failed, each line as a line of the log.
            for (std::size_t at = 0; at < reason.size();) {
                const std::size_t end = std::min(reason.find('\n', at), reason.size());
                state_.AddLog(std::string_view(reason).substr(at, end - at));
                at = end + 1;
            }
            reply::Fail(std::string(msg::kPortNotBack) + name);
        }
        // Slices of 50 ms, so that a stop is heard.
        const auto next = std::min(deadline, Clock::now() + kPortRetry);
        while (Clock::now() < next && !state_.stopRequested.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state_.AddLog(std::string(msg::kPortBack) + name + " " + state_.Stamp());
    return true;
}

void Attempts::QuietLine() {
    using Clock = std::chrono::steady_clock;
    std::uint8_t reply[reply::kBufferSize];
    const auto quiet = ledger_.OwedFor();
    const auto limit = Clock::now() + 10 * quiet;
    auto until = Clock::now() + quiet;
    while (!state_.stopRequested.load() && Clock::now() < std::min(until, limit)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        int polls = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 50) + 9) / 10;
        port_.prijmi(1, reply, polls);
        if (polls == 0) continue;
        DiscardReply(reply, polls);
        until = Clock::now() + quiet;
    }
}

}  // namespace kovrin
