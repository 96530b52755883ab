/*
 * Runs a simulated station on its own thread: Run calls Hunt until stopped, and Hunt gathers one
 * telegram through NextByte, checks it and passes it to Handle, which works out the answer and
 * gives it to Reply to spoil, pace and send. The waiting duplicate, the inbox and the deaf period
 * belong to that thread alone and need no lock; memories and summaries are shared under
 * memoryLock_, counters are atomics. Every wait goes through SleepUntil or a bounded read, and a
 * false or empty result is passed up so that Run sees stop_ soon.
 */
#include "station/server.h"

#include <algorithm>

#include "platform/exception.h"
#include "protocol/status.h"
#include "protocol/telegram.h"
#include "station/adapter.h"
#include "station/describe.h"
#include "station/station.h"

namespace kovrin::station {

namespace {

// The most bytes one read takes; a longer burst is fetched by the reads that follow.
constexpr std::size_t kReadChunk = 512;

// Route(1, 5) gives "1>5 ", with the trailing space that separates it from the description.
std::string Route(std::uint8_t from, std::uint8_t to) {
    return std::to_string(from) + ">" + std::to_string(to) + " ";
}

// Without a positive latency the line itself is handed back, so no wrapper stands between the
// pacer and the transport.
std::unique_ptr<Transport> ThroughAdapter(std::unique_ptr<Transport> line,
                                          std::chrono::milliseconds latency) {
    if (latency <= std::chrono::milliseconds::zero()) return line;
    return std::make_unique<AdapterHold>(std::move(line), latency);
}

}  // namespace

// The address goes in first, which is what lets Memory() and WithMemory() take stations_.front().
// With address 5, bus {5, 6} and dead {6, 7} the stations are 5, 6 (dead) and 7 (dead). The list
// does not grow afterwards, so pointers into it stay valid.
Server::Server(std::unique_ptr<Transport> line, ServerOptions options, Log log)
    : line_(ThroughAdapter(std::move(line), options.latency)),
      options_(options),
      log_(std::move(log)),
      dice_(options.faults),
      pacer_(options.baud, [this](Clock::time_point until) { return SleepUntil(until); }),
      lastTraffic_(Clock::now().time_since_epoch().count()) {
    auto isDead = [&](std::uint8_t a) { return std::ranges::count(options_.dead, a) > 0; };
    auto add = [&](std::uint8_t a) {
        // An address listed twice keeps its first entry; Takers relies on this to find at most one
        // station for a direct telegram.
        if (std::ranges::any_of(stations_, [&](const Served& s) { return s.summary.address == a; }))
            return;
        Served s;
        s.summary.address = a;
        s.summary.dead = isDead(a);
        stations_.push_back(std::move(s));
    };
    add(options_.address);
    for (std::uint8_t a : options_.bus) add(a);
    for (std::uint8_t a : options_.dead) add(a);
}

Server::~Server() {
    Stop();
}

void Server::Start() {
    thread_ = std::thread([this] { Run(); });
}

// May be called again or before Start, since only a joinable thread is joined.
void Server::Stop() {
    {
        // The flag is set under sleepLock_ so that a sleeper cannot test it, find it false and
        // then miss the notify before it blocks.
        std::lock_guard lock(sleepLock_);
        stop_.store(true);
    }
    sleepWake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string Server::Failure() const {
    std::lock_guard lock(failureLock_);
    return failure_;
}

SparseMemory Server::Memory() const {
    std::lock_guard lock(memoryLock_);
    return stations_.front().memory;
}

// The callback runs with memoryLock_ held: it must not call Memory or Stations, which take the
// same non-recursive mutex, and it holds up the server while it runs.
void Server::WithMemory(const std::function<void(SparseMemory&)>& use) {
    std::lock_guard lock(memoryLock_);
    use(stations_.front().memory);
}

SparseMemory Server::Memory(std::uint8_t address) const {
    std::lock_guard lock(memoryLock_);
    for (const Served& s : stations_)
        if (s.summary.address == address) return s.memory;
    return {};
}

std::vector<StationSummary> Server::Stations() const {
    std::lock_guard lock(memoryLock_);
    std::vector<StationSummary> all;
    for (const Served& s : stations_) {
        all.push_back(s.summary);
        // The byte count is filled in on the copy only; the summary kept in stations_ does not
        // carry it.
        all.back().bytes = s.memory.Count();
    }
    return all;
}

// The values follow the field order of ServerStats. Each is loaded by itself, so a request may
// already be counted while its reply is not.
ServerStats Server::Stats() const {
    return {requests_.load(), replies_.load(),   dropped_.load(), duplicates_.load(),
            bursts_.load(),   forgotten_.load(), reboots_.load(), deafBytes_.load()};
}

Server::Clock::time_point Server::LastTraffic() const {
    return Clock::time_point(Clock::duration(lastTraffic_.load()));
}

// An exception from the line ends the loop and the thread; it is kept as text for Failure().
void Server::Run() {
    try {
        while (!stop_.load()) Hunt();
    } catch (const Exception& e) {
        {
            std::lock_guard lock(failureLock_);
            failure_ = e.Message();
        }
        Say("line failed: " + e.Message());
    }
    // Set after failure_ is stored, so a caller that sees Ended() after a line failure finds the
    // message there.
    ended_.store(true);
}

// True when the time has come, false when the server stops. The stop flag is tested first, so even
// a time already past gives false after Stop.
bool Server::SleepUntil(Clock::time_point until) {
    std::unique_lock lock(sleepLock_);
    return !sleepWake_.wait_until(lock, until, [this] { return stop_.load(); });
}

// Callers hold neither memoryLock_ nor failureLock_ here, so the log function may itself ask for
// Memory() or Failure().
void Server::Say(const std::string& line) const {
    if (log_) log_(line);
}

bool Server::WaitUntil(Clock::time_point until) {
    // A duplicate due exactly at the end of the wait stays in its slot for the next read or reply
    // to send.
    while (duplicate_ && duplicate_->due < until) {
        if (!SleepUntil(duplicate_->due) || !SendDuplicate(duplicate_->due)) return false;
    }
    return SleepUntil(until);
}

// True also when nothing is waiting or due. The slot is emptied before the send, so a send cut
// short by a stop does not leave the duplicate to be tried again.
bool Server::SendDuplicate(Clock::time_point by) {
    if (!duplicate_ || duplicate_->due > by) return true;
    const Duplicate d = std::move(*duplicate_);
    duplicate_.reset();
    if (!pacer_.Send(*line_, d.telegram)) return false;
    ++duplicates_;
    Say(d.what + " [duplicate]");
    return true;
}

// Shared by NextByte and ThrowAway, so bytes read while deaf still count as traffic, reach the
// pacer and are echoed.
std::size_t Server::ReadLine(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    const std::size_t n = line_->Read(buffer, timeout);
    if (n == 0) return 0;
    const auto now = Clock::now();
    inboxAt_ = now;
    lastTraffic_.store(now.time_since_epoch().count());
    pacer_.Arrived(n, now);
    // The adapter hears its own transmitter: the loader gets its bytes back before anything
    // the station sends.
    if (options_.echo) line_->Write(buffer.first(n));
    return n;
}

// The timeout applies only when the inbox is used up; bytes already read come back at once. With a
// timeout of 20 ms and a duplicate due in 5 ms, it reads for 5 ms, sends the duplicate, then reads
// on until the original deadline.
std::optional<std::uint8_t> Server::NextByte(std::chrono::milliseconds timeout) {
    if (inboxPos_ == inbox_.size()) {
        const auto deadline = Clock::now() + timeout;
        inbox_.resize(kReadChunk);
        std::size_t n = 0;
        for (;;) {
            if (!SendDuplicate(Clock::now())) break;
            auto until = deadline;
            if (duplicate_) until = std::min(until, duplicate_->due);
            // Rounded up, so that a wait for the duplicate never ends just before it is due.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                std::max(until - Clock::now(), Clock::duration::zero()));
            n = ReadLine(inbox_, wait);
            if (n > 0 || stop_.load() || Clock::now() >= deadline) break;
        }
        // Cut to what was read, zero included, so that inboxPos_ equal to the size again means
        // empty.
        inbox_.resize(n);
        inboxPos_ = 0;
        if (n == 0) return std::nullopt;
    }
    return inbox_[inboxPos_++];
}

// One slice of the deaf time, at most pollTimeout long, so that Run can look at stop_ between
// slices. It reads into a buffer of its own and leaves the inbox empty.
void Server::ThrowAway(Clock::time_point until) {
    std::uint8_t buffer[kReadChunk];
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(until - Clock::now(), Clock::duration::zero()));
    deafBytes_ += ReadLine(buffer, std::min(wait, options_.pollTimeout));
}

void Server::OtherMaster() {
    if (options_.otherMaster.count() <= 0) return;
    const auto now = Clock::now();
    // Silence is measured from the later of the last byte received and this master's own last
    // telegram. LastTraffic() does not move when the server sends, so without the second time an
    // unanswered request would be repeated at every poll.
    if (now - std::max(LastTraffic(), otherMasterAt_) < options_.otherMaster) return;
    otherMasterAt_ = now;
    const std::uint8_t request = kFcStatusRequest;
    std::uint8_t telegram[8];
    const std::size_t n = BuildTelegram(kOtherMaster + 1, kOtherMaster, {&request, 1}, telegram);
    pacer_.Send(*line_, {telegram, n});
}

// Happens once in a server's life: rebooted_ is never cleared, and Hunt tests it before calling.
void Server::Reboot() {
    rebooted_ = true;
    {
        std::lock_guard lock(memoryLock_);
        for (Served& s : stations_) s.memory.Clear();
    }
    duplicate_.reset();
    // Emptied together with the position, or NextByte would go on from an old index.
    inbox_.clear();
    inboxPos_ = 0;
    deafTill_ = Clock::now() + kRebootDeaf;
    turnaround_.NoReply();
    ++reboots_;
    Say("rebooted after request " + std::to_string(requests_.load()) +
        ": memory cleared, deaf for " + std::to_string(kRebootDeaf.count()) + " ms");
}

// Reads the telegram up to length bytes; false when the line falls silent for longer than
// byteTimeout between two bytes, or the server stops.
bool Server::ReadRest(std::vector<std::uint8_t>& telegram, std::size_t length) {
    while (telegram.size() < length) {
        if (stop_.load()) return false;
        const auto b = NextByte(options_.byteTimeout);
        if (!b) return false;
        telegram.push_back(*b);
    }
    return true;
}

// One step of the server: a slice of deaf time, a poll that found nothing, a skipped byte or a
// whole telegram. On an early return the bytes already taken are gone, and the next call starts
// with the byte after them.
void Server::Hunt() {
    if (deafTill_) {
        if (Clock::now() < *deafTill_) {
            ThrowAway(*deafTill_);
            return;
        }
        deafTill_.reset();
        Say("awake again after the reboot");
    }
    const auto first = NextByte(options_.pollTimeout);
    if (!first) {
        OtherMaster();
        return;
    }
    if (*first != kSD1 && *first != kSD2) return;  // noise, or SC: no answer
    // A request's arrival is the read that brought its first byte.
    const Clock::time_point arrived = inboxAt_;
    std::vector<std::uint8_t> telegram{*first};
    if (*first == kSD2) {
        // The head must be complete before TelegramLength can tell the total; the other start byte
        // has a fixed length of 6.
        if (!ReadRest(telegram, 4)) return;
        const auto length = TelegramLength(telegram);
        if (!length) return;
        if (!ReadRest(telegram, *length)) return;
    } else if (!ReadRest(telegram, 6)) {
        return;
    }
    const auto info = CheckTelegram(telegram);
    if (!info) {
        turnaround_.NoReply();
        Say("dropped a malformed telegram of " + std::to_string(telegram.size()) + " bytes");
        return;
    }
    bool answered = false;
    bool taken = false;
    bool dead = false;
    {
        std::lock_guard lock(memoryLock_);
        // Only the two answers are kept, not the pointers. Handle asks again under its own lock,
        // because this one must be released before it waits or logs.
        taken = !Takers(info->da, answered).empty();
        for (Served& s : stations_)
            if (s.summary.dead && s.summary.address == info->da) {
                ++s.summary.requests;
                dead = true;
            }
    }
    if (!taken) {
        turnaround_.NoReply();
        Say("ignored " + Route(info->sa, info->da) +
            (dead ? "(dead station)" : "(not this station)"));
        return;
    }
    // A broadcast on a bus is taken but not answered, so it is handled below without a turnaround
    // being opened for it.
    if (answered)
        turnaround_.Request(arrived, telegram.size());
    else
        turnaround_.NoReply();
    Handle(telegram, info->da, info->sa);
    const auto rebootAt = options_.faults.rebootAt;
    // With rebootAt 3 the third counted request is still answered, and the reboot follows.
    // Requests lost by the dice do not count.
    if (rebootAt > 0 && !rebooted_ && requests_.load() >= rebootAt) Reboot();
}

// Under memoryLock_.  Dead stations take nothing.
std::vector<Server::Served*> Server::Takers(std::uint8_t da, bool& answered) {
    std::vector<Served*> takers;
    const bool bus = stations_.size() > 1;  // dead ones count: they hang on the line too
    answered = false;
    for (Served& s : stations_) {
        if (s.summary.address != da && da != kBroadcast) continue;
        if (s.summary.dead) continue;
        takers.push_back(&s);
        if (da == kBroadcast && bus) continue;  // carried out, answered by none
        answered = true;
        if (da == kBroadcast) break;  // the single station answers it
    }
    return takers;
}

void Server::Handle(const std::vector<std::uint8_t>& telegram, std::uint8_t da, std::uint8_t sa) {
    // The answer is worked out while the request is still on the simulated wire; the pacer
    // starts the reply when its last character has arrived.
    const auto payload = TelegramPayload(telegram);
    // The decoded block points into the telegram, which must therefore outlive the request; Hunt
    // keeps it until Handle returns.
    const Request request = Classify(payload);
    // Drawn once for each telegram taken, whatever its kind; the forget draw then has an effect on
    // good blocks only.
    const RequestFate fate = dice_.NextRequest();
    const bool block = request.kind == RequestKind::SBlock || request.kind == RequestKind::NBlock;
    const bool forget = fate.forget && block;
    if (fate.lost) {
        if (log_) Say("<- " + Route(sa, da) + DescribeRequest(request, payload) + " [lost]");
        // Lost before it was seen: no memory, summary or request counter changes.
        return;
    }
    if (fate.stallMs > 0) {
        // Busy, as while erasing flash: whatever comes meanwhile waits in the line.
        Say("   [stalled " + std::to_string(fate.stallMs) + " ms]");
        if (!WaitUntil(Clock::now() + std::chrono::milliseconds(fate.stallMs))) return;
    }
    if (log_)
        Say("<- " + Route(sa, da) + DescribeRequest(request, payload) +
            (forget ? " [forgotten]" : ""));
    std::optional<Bytes> reply;
    std::uint8_t from = options_.address;
    {
        std::lock_guard lock(memoryLock_);
        // A forgotten block is written into a memory that is thrown away: the answer is
        // the one a written block gets.
        std::optional<SparseMemory> scratch;
        if (forget) {
            scratch.emplace();
            ++forgotten_;
        }
        bool answered = false;
        // Each taker works on its own memory, so Answer runs once per station even when no reply
        // will be sent. A forgotten broadcast block is counted once, and all takers share the
        // scratch memory.
        for (Served* s : Takers(da, answered)) {
            ++s->summary.requests;
            if (request.kind == RequestKind::Status) ++s->summary.status;
            if (block && !forget) ++s->summary.blocks;
            auto answer = Answer(request, payload, scratch ? *scratch : s->memory);
            if (answered && !reply) {
                reply = std::move(answer);
                from = s->summary.address;
            }
        }
        if (!answered) reply.reset();
    }
    // Replaces the text of an accepted block only; a refused block keeps its error reply.
    if (reply && block && !options_.blockReply.empty()) {
        reply->assign({kFcReply, kService});
        reply->insert(reply->end(), options_.blockReply.begin(), options_.blockReply.end());
    }
    ++requests_;
    if (!reply) {
        Say("   (no reply)");
        return;
    }
    Reply(*reply, sa, from, std::chrono::milliseconds(fate.stallMs));
}

// Applies the drawn faults in a fixed order: drop, delay, flipped bit, then burst and noise in
// front of the telegram. A stop during a wait or a send leaves without counting the reply.
void Server::Reply(std::span<const std::uint8_t> payload, std::uint8_t to, std::uint8_t from,
                   std::chrono::milliseconds stalled) {
    std::uint8_t telegram[kMaxTelegram + 1];
    const std::size_t length = BuildTelegram(to, from, payload, telegram);
    const FaultPlan plan = dice_.Next(length);
    const std::string what =
        log_ ? "-> " + Route(from, to) + DescribeReply(payload) : std::string();
    if (plan.drop) {
        ++dropped_;
        Say(what + " [dropped]");
        return;
    }
    std::string faults;
    if (plan.delayMs > 0) {
        faults += " [delayed " + std::to_string(plan.delayMs) + " ms]";
        // Late counted from the end of the request, as a slow station would be.
        if (!WaitUntil(pacer_.Received() + std::chrono::milliseconds(plan.delayMs))) return;
    }
    if (plan.flipBit >= 0) {
        // Bits are numbered from the lowest of the first byte: flipBit 19 is byte 2, mask 0x08.
        // The duplicate is copied from this buffer later and repeats the flipped bit, but not the
        // burst or the noise.
        telegram[plan.flipBit / 8] ^= static_cast<std::uint8_t>(1u << (plan.flipBit % 8));
        faults += " [bit " + std::to_string(plan.flipBit) + " flipped]";
    }
    std::vector<std::uint8_t> out(plan.burst);
    out.insert(out.end(), plan.noise.begin(), plan.noise.end());
    out.insert(out.end(), telegram, telegram + length);
    if (!plan.burst.empty()) {
        ++bursts_;
        faults += " [burst of " + std::to_string(plan.burst.size()) + " bytes]";
    }
    if (!plan.noise.empty()) faults += " [" + std::to_string(plan.noise.size()) + " noise bytes]";
    // A duplicate due before this reply goes first.
    if (!SendDuplicate(Clock::now()) || !pacer_.Send(*line_, out)) return;
    // A negative dupMs means no duplicate; 0 makes it due as soon as this reply has ended.
    if (plan.dupMs >= 0 && !duplicate_) {
        duplicate_ = Duplicate{{telegram, telegram + length},
                               pacer_.SentEnd() + std::chrono::milliseconds(plan.dupMs),
                               what};
        faults += " [duplicate in " + std::to_string(plan.dupMs) + " ms]";
    }
    // A delay or a stall asked for is no lateness of the station's.
    const Clock::duration late =
        pacer_.SentLate() - stalled - std::chrono::milliseconds(plan.delayMs);
    turnaround_.Reply(pacer_.SentEnd(), out.size(), std::max(late, Clock::duration::zero()));
    ++replies_;
    Say(what + faults);
}

}  // namespace kovrin::station
