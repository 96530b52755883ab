#include "ucom.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <stdexcept>
#include <thread>

#include "link/messages.h"
#include "link/trace.h"
#include "link/ucomr.h"
#include "link/ucomt.h"
#include "platform/exception.h"
#include "platform/openfailure.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

constexpr DWORD kInBuffer = 512;
constexpr DWORD kOutBuffer = 256;
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr std::int64_t kMaxPolls = 24 * 3600 * 100;

[[noreturn]] void Fail(std::string_view text) {
    throw Exception(std::string(text));
}

Tucom::Channel& ChannelAt(std::array<Tucom::Channel, kChannels>& channels, int n) {
    if (n < 0 || n >= kChannels) Fail(msg::kChannelOutOfRange);
    return channels[static_cast<std::size_t>(n)];
}

Tucom::Channel& OpenChannelAt(std::array<Tucom::Channel, kChannels>& channels, int n) {
    Tucom::Channel& ch = ChannelAt(channels, n);
    if (!ch.IsOpen()) Fail(msg::kChannelNotOpen);
    return ch;
}

// The fixed line settings, on top of the driver's record: 8 data bits, 1 stop bit, binary,
// no software flow control, no byte replacement, abort on error.  Without the handshake,
// RTS is raised only while sending, which keys an RS-485 transmitter.
void ApplySettings(DCB& dcb, int speed, bool handshake, int parity) {
    dcb.BaudRate = static_cast<DWORD>(speed);
    dcb.ByteSize = 8;
    dcb.Parity = static_cast<BYTE>(parity);
    dcb.fParity = parity != NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = true;
    dcb.fOutX = false;
    dcb.fInX = false;
    dcb.fErrorChar = false;
    dcb.fNull = false;
    dcb.fDsrSensitivity = false;
    dcb.fAbortOnError = true;
    dcb.wReserved = 0;
    dcb.fOutxCtsFlow = handshake;
    dcb.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_TOGGLE;
    dcb.fDtrControl = handshake ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
}

}  // namespace

Tucom::Tucom() = default;

Tucom::~Tucom() {
    for (int n = 0; n < kChannels; ++n) zavrikanal(n);
    zavri();
}

void Tucom::otevri(const std::string& name, int speed, bool handshake, int timeoutMs, int parity) {
    zavri();
    ClearLineStatus();
    adapterLatency_.reset();
    extraLatencyUs_.store(0);
    deviceFailed_.store(false);

    ForgetOpenFailure();
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The system's reason, on a line of its own below the port object's own text.
        throw Exception(std::string(msg::kCannotSelectPort),
                        DescribeOpenFailure(TakeOpenFailure(name)));
    }
    handle_.store(h);
    {
        std::lock_guard lock(failureMutex_);
        portName_ = name;
        shownFailures_.clear();
        failureWaiting_.clear();
        lastFailure_.clear();
    }

    if (!SetupComm(h, kInBuffer, kOutBuffer)) FailOpen(msg::kCannotAllocBuffers);
    if (!GetCommState(h, &lineSettings_)) FailOpen(msg::kCannotGetSettings);
    ApplySettings(lineSettings_, speed, handshake, parity);
    if (!SetCommState(h, &lineSettings_)) FailOpen(msg::kCannotSetParams);
    // What the driver holds, which the header shows: it may have rounded the speed.
    if (!GetCommState(h, &lineSettings_)) FailOpen(msg::kCannotGetSettings);
    // A time-out of 0 or below is passed on as it is (0 waits without limit, a negative one
    // almost so); zavri cancels blocked calls, so it returns all the same.
    timeouts_ = COMMTIMEOUTS{};
    timeouts_.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
    timeouts_.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
    // A write may take its wire time on top: a long telegram on a slow line is neither cut
    // short nor reported as failed.
    timeouts_.WriteTotalTimeoutMultiplier = static_cast<DWORD>(
        std::chrono::ceil<std::chrono::milliseconds>(CharacterTime(lineSettings_)).count());
    if (!SetCommTimeouts(h, &timeouts_)) FailOpen(msg::kCannotSetTimeouts);
    // odesli may write itself only where a write is bounded: a stalled line must not hold
    // the worker without limit.
    directWrites_.store(timeoutMs > 0);
    if (!SetCommMask(h, EV_RXCHAR | EV_TXEMPTY)) FailOpen(msg::kCannotSetMask);
    // At fieldbus speeds a short reply is on the wire for less time than a thread takes to
    // wake: the worker wakes at its first byte and spins for the rest.  On slower lines it
    // spins only for the end of a telegram (Tucomrec).
    const std::chrono::nanoseconds character = CharacterTime(lineSettings_);
    const std::chrono::nanoseconds spin = kSpinChars * character;
    characterNs_.store(character.count());
    spinFromStart_.store(spin <= kMaxSpin);
    for (Channel& ch : channels_)
        ch.rxQueue.SetSpin(std::min<std::chrono::nanoseconds>(spin, kMaxSpin));

    // A USB adapter that holds received bytes for more than a few ms delays every reply
    // by that much: the trace says so, and the console tells the operator.
    adapterLatency_ = GetLatencyTimer(h);
    const std::string latency =
        adapterLatency_ ? ", adapter latency " + std::to_string(*adapterLatency_) + " ms" : "";
    const std::string warning = SlowAdapterWarning();
    extraLatencyUs_.store(GetPortDelay(h).count());
    const std::string farEnd = GetPortNote(h);
    if (TelegramTrace* t = trace()) {
        t->Note("port " + name + " opened: " + std::to_string(speed) + " Bd, parity " +
                (parity == ODDPARITY    ? "odd"
                 : parity == EVENPARITY ? "even"
                                        : "none") +
                (handshake ? ", CTS/RTS handshake" : ", RTS keyed") + ", time-out " +
                std::to_string(timeoutMs) + " ms" + latency);
        if (!farEnd.empty()) t->Note(farEnd);
        if (!warning.empty()) t->Note(warning);
    }
    StartLineThreads();
}

void Tucom::StartLineThreads() {
    transmitter_ = std::make_unique<Tucomtran>(*this);
    receiver_ = std::make_unique<Tucomrec>(*this);
}

std::string Tucom::portName() const {
    std::lock_guard lock(failureMutex_);
    return portName_;
}

bool Tucom::Reopen(std::string& reason) {
    const std::string name = portName();
    // What is still queued was for the device that failed: nothing waits for it to go.
    Close(std::chrono::milliseconds{0});
    ForgetOpenFailure();
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason =
            std::string(msg::kCannotSelectPort) + "\n" + DescribeOpenFailure(TakeOpenFailure(name));
        return false;
    }
    // Copies: the console may read the fields meanwhile, and they keep what otevri set.
    DCB settings = lineSettings_;
    COMMTIMEOUTS timeouts = timeouts_;
    std::string_view failed;
    if (!SetupComm(h, kInBuffer, kOutBuffer))
        failed = msg::kCannotAllocBuffers;
    else if (!SetCommState(h, &settings))
        failed = msg::kCannotSetParams;
    else if (!SetCommTimeouts(h, &timeouts))
        failed = msg::kCannotSetTimeouts;
    else if (!SetCommMask(h, EV_RXCHAR | EV_TXEMPTY))
        failed = msg::kCannotSetMask;
    if (!failed.empty()) {
        const std::string detail = TakePortFailure(h);
        CloseHandle(h);
        reason = detail.empty() ? std::string(failed) : std::string(failed) + "\n" + detail;
        return false;
    }
    {
        std::lock_guard lock(failureMutex_);
        shownFailures_.clear();
        failureWaiting_.clear();
    }
    extraLatencyUs_.store(GetPortDelay(h).count());
    deviceFailed_.store(false);
    handle_.store(h);
    if (TelegramTrace* t = trace()) {
        t->Note("port " + name + " opened again");
        if (const std::string farEnd = GetPortNote(h); !farEnd.empty()) t->Note(farEnd);
    }
    StartLineThreads();
    return true;
}

std::string Tucom::SlowAdapterWarning() const {
    if (!adapterLatency_ || *adapterLatency_ <= kSlowAdapterMs) return {};
    std::string name;
    {
        std::lock_guard lock(failureMutex_);
        name = portName_;
    }
    return "warning: " + name + " holds received bytes up to " + std::to_string(*adapterLatency_) +
           " ms (the adapter's latency timer); set it to 1 ms";
}

void Tucom::SetTrace(TelegramTrace* trace) {
    if (HasLineThreads()) throw std::logic_error("the trace changes only while the port is closed");
    trace_.store(trace, std::memory_order_relaxed);
}

void Tucom::ReportLineError(LineErrorText text) {
    lastError_.store(text.c_str());
    if (TelegramTrace* t = trace()) t->LineError(text.c_str());
}

void Tucom::NoteDeviceFailure(HANDLE h) {
    std::string reason = TakePortFailure(h);
    if (reason.empty()) return;
    deviceFailed_.store(true);
    std::lock_guard lock(failureMutex_);
    lastFailure_ = reason;
    if (std::find(shownFailures_.begin(), shownFailures_.end(), reason) != shownFailures_.end())
        return;
    failureWaiting_ = portName_ + ": " + reason;
    shownFailures_.push_back(std::move(reason));
}

std::string Tucom::TakeDeviceFailure() {
    std::lock_guard lock(failureMutex_);
    return std::exchange(failureWaiting_, std::string());
}

std::string Tucom::LastDeviceFailure() const {
    std::lock_guard lock(failureMutex_);
    return lastFailure_;
}

void Tucom::NoteOtherSource(int sa) {
    const std::uint64_t at = census_.otherSource.fetch_add(1) + 1;
    std::lock_guard lock(sourcesMutex_);
    const auto known = std::ranges::find(sources_, sa);
    if (known != sources_.end()) {
        sourcesSeenAt_.erase(sourcesSeenAt_.begin() + (known - sources_.begin()));
        sources_.erase(known);
    } else if (sources_.size() == kCensusSources) {
        sources_.erase(sources_.begin());
        sourcesSeenAt_.erase(sourcesSeenAt_.begin());
    }
    sources_.push_back(sa);
    sourcesSeenAt_.push_back(at);
}

LineCensus Tucom::Census() const {
    LineCensus c;
    c.strayBytes = census_.strayBytes.load();
    c.telegrams = census_.telegrams.load();
    c.otherDestination = census_.otherDestination.load();
    c.echoes = census_.echoes.load();
    c.lineErrors = census_.lineErrors.load();
    c.writeFailures = census_.writeFailures.load();
    c.shortWrites = census_.shortWrites.load();
    std::lock_guard lock(sourcesMutex_);
    c.otherSource = census_.otherSource.load();
    c.sources = sources_;
    c.sourcesSeenAt = sourcesSeenAt_;
    return c;
}

LineCensus CensusSince(const LineCensus& before, const LineCensus& now) {
    LineCensus d;
    d.strayBytes = now.strayBytes - before.strayBytes;
    d.telegrams = now.telegrams - before.telegrams;
    d.otherSource = now.otherSource - before.otherSource;
    d.otherDestination = now.otherDestination - before.otherDestination;
    d.echoes = now.echoes - before.echoes;
    d.lineErrors = now.lineErrors - before.lineErrors;
    d.writeFailures = now.writeFailures - before.writeFailures;
    d.shortWrites = now.shortWrites - before.shortWrites;
    for (std::size_t i = 0; i < now.sources.size(); ++i) {
        if (now.sourcesSeenAt[i] <= before.otherSource) continue;
        d.sources.push_back(now.sources[i]);
        d.sourcesSeenAt.push_back(now.sourcesSeenAt[i]);
    }
    return d;
}

void Tucom::FailOpen(std::string_view text) {
    const std::string detail = TakePortFailure(handle_.load());
    CloseHandleInvalid();
    throw Exception(std::string(text), detail);
}

void Tucom::CloseHandleInvalid() {
    const HANDLE h = handle_.exchange(INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void Tucom::zavri() {
    Close(kCloseDrain);
}

void Tucom::Close(std::chrono::milliseconds drain) {
    const bool wasOpen = IsOpen();
    // The line threads' destructors stop, cancel and wait for them, the handle still open.
    if (transmitter_) {
        if (drain.count() > 0) dovysli(drain);
        transmitter_.reset();
    }
    txQueue_.vyprazdni();
    heldBack_.reset();
    heldBackLength_ = 0;
    heldBackWaiting_.store(false);
    txUnsent_.store(0);
    receiver_.reset();
    for (Channel& ch : channels_) {
        ch.rxQueue.vyprazdni();
        ch.queued.store(0);
    }
    closings_.fetch_add(1);
    CloseHandleInvalid();
    if (TelegramTrace* t = trace(); t && wasOpen) t->Note("port closed");
}

void Tucom::otevrikanal(int channel, int source, int station) {
    Channel& ch = ChannelAt(channels_, channel);
    if (ch.IsOpen()) Fail(msg::kChannelAlreadyOpen);
    ch.rxQueue.vyprazdni();
    ch.source.store(source & 0xFF);
    ch.station.store(station & 0xFF);
    if (TelegramTrace* t = trace())
        t->Note("channel " + std::to_string(channel) + ": source " + std::to_string(source & 0xFF) +
                ", station " + std::to_string(station & 0xFF));
}

void Tucom::zavrikanal(int channel) {
    if (channel < 0 || channel >= kChannels) return;
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    ch.station.store(-1);
    ch.source.store(-1);
    txQueue_.odeber(&ch.queued);
    ch.rxQueue.vyprazdni();
    ch.queued.store(0);
}

void Tucom::odesli(int channel, const std::uint8_t* payload, int length) {
    Channel& ch = OpenChannelAt(channels_, channel);
    if (!payload || length < 1 || length > static_cast<int>(kMaxPayload))
        Fail(msg::kOdesliBadParam);
    std::uint8_t telegram[256];
    const std::size_t size = BuildTelegram(
        static_cast<std::uint8_t>(ch.station.load()), static_cast<std::uint8_t>(ch.source.load()),
        std::span<const std::uint8_t>(payload, static_cast<std::size_t>(length)), telegram);
    if (SendDirect(telegram, static_cast<int>(size))) return;
    txUnsent_.fetch_add(1);
    try {
        txQueue_.vloz(telegram, static_cast<int>(size), &ch.queued);
    } catch (...) {
        SentOne();
        throw;
    }
    if (IsOpen() && transmitter_) transmitter_->Resume();
}

bool Tucom::SendDirect(const std::uint8_t* telegram, int length) {
    // Waking the transmitter costs a thread switch on the way of every request; when the
    // line is free the telegram goes out from here.  The line is free when the transmitter
    // holds no telegram (writer_ is not taken) and none waits before this one.
    const HANDLE h = handle_.load();
    if (h == INVALID_HANDLE_VALUE || !transmitter_ || !directWrites_.load()) return false;
    std::unique_lock writer(writer_, std::try_to_lock);
    if (!writer.owns_lock() || txQueue_.Count() != 0 || heldBackLength_ != 0) return false;
    if (Tucomtran::WriteOnce(*this, h, telegram, length)) {
        txColour_.store(kGrey);
        return true;
    }
    // The failed telegram is the transmitter's from here, as if it had taken it from the
    // queue: it retries it after the usual pause, and closing its channel does not drop it.
    heldBack_.reset(new std::uint8_t[static_cast<std::size_t>(length)]);
    std::copy_n(telegram, length, heldBack_.get());
    heldBackLength_ = length;
    txUnsent_.fetch_add(1);
    heldBackWaiting_.store(true);
    writer.unlock();
    transmitter_->Resume();
    return true;
}

void Tucom::SentOne() {
    if (txUnsent_.fetch_sub(1) == 1) {
        std::lock_guard lock(drainMutex_);  // a dovysli between its test and its sleep hears it
        drained_.notify_all();
    }
}

bool Tucom::dovysli(std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::unique_lock lock(drainMutex_);
    for (;;) {
        if (txUnsent_.load() <= 0 || !IsOpen() || !transmitter_) return txUnsent_.load() <= 0;
        const auto now = Clock::now();
        if (now >= deadline || (stop && stop->load())) return false;
        // Slices of 50 ms, so that a stop is heard.
        drained_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
}

void Tucom::prijmi(int channel, std::uint8_t* out, int& polls,
                   std::chrono::steady_clock::time_point* began) {
    OpenChannelAt(channels_, channel);
    if (!out) Fail(msg::kPrijmiBadParam);
    if (polls <= 0) {
        polls = 0;
        return;
    }
    // polls x 10 ms; a day at most, so that an absurd count cannot overflow the clock.
    const auto wait = std::min<std::int64_t>(polls, kMaxPolls) * kPollStep;
    Take(channel, out, polls, std::chrono::steady_clock::now() + wait, began);
}

void Tucom::vezmi(int channel, std::uint8_t* out, int& polls,
                  std::chrono::steady_clock::time_point* began) {
    OpenChannelAt(channels_, channel);
    if (!out) Fail(msg::kPrijmiBadParam);
    Take(channel, out, polls, std::chrono::steady_clock::time_point::min(), began);
}

void Tucom::Take(int channel, std::uint8_t* out, int& polls,
                 std::chrono::steady_clock::time_point deadline,
                 std::chrono::steady_clock::time_point* began) {
    Channel& ch = channels_[static_cast<std::size_t>(channel)];
    FrameBytes telegram;
    const int got = deadline == std::chrono::steady_clock::time_point::min()
                        ? ch.rxQueue.vyber(telegram, began)
                        : ch.rxQueue.vyber(telegram, deadline, began);
    if (got == 0) {
        polls = 0;
        return;
    }
    // The short acknowledgement counts -1; its payload is the SC byte itself.
    const auto payload = TelegramPayload(std::span(telegram.get(), static_cast<std::size_t>(got)));
    std::ranges::copy(payload, out);
    polls = got == 1 ? -1 : static_cast<int>(payload.size());
}

void Tucom::NoteSent(const std::uint8_t* telegram, int length) {
    telegramsWritten_.fetch_add(1);
    if (length <= 0 || length > 256) return;
    std::lock_guard lock(sentMutex_);
    SentTelegram& slot = sent_[static_cast<std::size_t>(sentNext_)];
    std::copy_n(telegram, length, slot.bytes.begin());
    slot.length = length;
    sentNext_ = (sentNext_ + 1) % kEchoMemory;
}

bool Tucom::IsEcho(const std::uint8_t* telegram, int length) const {
    std::lock_guard lock(sentMutex_);
    return std::ranges::any_of(sent_, [&](const SentTelegram& t) {
        return t.length == length && std::equal(telegram, telegram + length, t.bytes.begin());
    });
}

}  // namespace kovrin
