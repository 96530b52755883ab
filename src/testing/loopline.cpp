/*
 * Simulates a serial line in memory: two byte queues and a set of line conditions in one shared
 * Impl, with LoopLine as the far end and LoopPort as the near end. Create enters the Impl in a
 * registry by name, and OpenLoopPort finds it there and hands out a port on it. Both ends work on
 * the Impl under its mutex and signal one condition variable after changes that a blocked call may
 * be waiting for. The Impl lives as long as either end holds it, so a port whose line is gone
 * still has state to fail on.
 */
#include "testing/loopline.h"

#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/devices.h"

namespace kovrin {

namespace {

using Clock = std::chrono::steady_clock;

// The deadline of a blocking call with the total constant T; none for T = 0 (wait without
// limit, as an all-zero time-out record means).
std::optional<Clock::time_point> DeadlineFor(DWORD constantMs) {
    if (constantMs == 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(constantMs);
}

}  // namespace

// The mutex guards this state, except the name, which is set before the line is registered and not
// changed afterwards.
struct LoopLine::Impl {
    std::string name;
    mutable std::mutex mutex;
    // One variable serves readers, stalled writers and the far end's receivers, so Notify must
    // wake them all and each waiter rechecks its own condition.
    std::condition_variable changed;

    // Far end -> near end, with error flags that latch once the near end has read up to a
    // given byte (counted from the start of the line's life).
    std::deque<std::uint8_t> toNear;
    // Pairs of byte position and flags, in rising order because sent only grows: after 5 earlier
    // bytes, 3 more with flags put a mark at 8.
    std::deque<std::pair<std::uint64_t, DWORD>> errorMarks;
    std::uint64_t sent = 0;
    std::uint64_t consumed = 0;

    std::deque<std::uint8_t> toFar;

    DWORD latched = 0;
    WriteMode writeMode = WriteMode::Normal;
    int writeCalls = 0;
    bool nearOpen = false;
    bool registered = true;
    bool hungUp = false;
    bool failureNoted = false;  // a read or write failed on the hung-up line, not yet taken
    bool cancelled = false;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    std::optional<int> latencyTimer;

    unsigned failNext = 0;  // bits of LoopLine::Call

    // True (and consumed) when the far end asked this call to fail.
    bool Refuse(LoopLine::Call call) {
        // SetState has the value 2, so its bit is 4; clearing the bit below makes the refusal work
        // once.
        const unsigned bit = 1u << static_cast<unsigned>(call);
        const bool refuse = (failNext & bit) != 0;
        failNext &= ~bit;
        return refuse;
    }

    // Needs the lock. The cancelled part ends when the port is closed or opened again; nothing
    // here clears hungUp or sets registered again.
    bool Broken() const { return cancelled || hungUp || !registered; }
    // Latched flags stop the traffic just when the near end's DCB asks for it; otherwise they wait
    // for ClearError to report them.
    bool Aborted() const { return dcb.fAbortOnError && latched != 0; }

    void Notify() { changed.notify_all(); }

    // Waits (lock held) until ready() or the deadline; false on time-out.
    template <class Pred>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline,
                   Pred ready) {
        // Without a deadline the wait ends when ready() holds. The other form returns ready()'s
        // last value, so a condition met at the last moment still counts.
        if (!deadline) {
            changed.wait(lock, ready);
            return true;
        }
        return changed.wait_until(lock, *deadline, ready);
    }
};

namespace {

// Guards the registry map. It is released before a line's own mutex is taken, so the two are not
// held together.
std::mutex registryMutex;
// The pointers are weak so that the registry does not keep a line alive.
std::map<std::string, std::weak_ptr<LoopLine::Impl>>& Registry() {
    static std::map<std::string, std::weak_ptr<LoopLine::Impl>> registry;
    return registry;
}

class LoopPort final : public PortDevice {
  public:
    explicit LoopPort(std::shared_ptr<LoopLine::Impl> impl) : impl_(std::move(impl)) {}

    // Closing lets OpenLoopPort hand out the line again and drops a pending cancel; bytes still
    // queued in either direction stay.
    ~LoopPort() override {
        std::lock_guard lock(impl_->mutex);
        impl_->nearOpen = false;
        impl_->cancelled = false;
        impl_->Notify();
    }

    bool Setup(DWORD, DWORD) override { return Usable(LoopLine::Call::Setup); }

    bool GetState(DCB& dcb) override {
        std::lock_guard lock(impl_->mutex);
        dcb = impl_->dcb;
        // The refusal is tested first, so a FailNext is used up even when the line is broken.
        return !impl_->Refuse(LoopLine::Call::GetState) && !impl_->Broken();
    }

    bool SetState(const DCB& dcb) override {
        std::lock_guard lock(impl_->mutex);
        // A refused call leaves the old settings in place.
        if (impl_->Refuse(LoopLine::Call::SetState)) return false;
        impl_->dcb = dcb;
        return !impl_->Broken();
    }

    bool SetTimeouts(const COMMTIMEOUTS& timeouts) override {
        std::lock_guard lock(impl_->mutex);
        if (impl_->Refuse(LoopLine::Call::SetTimeouts)) return false;
        impl_->timeouts = timeouts;
        return !impl_->Broken();
    }

    bool SetMask(DWORD) override { return Usable(LoopLine::Call::SetMask); }

    bool ClearError(DWORD& errors, COMSTAT* stat) override {
        std::lock_guard lock(impl_->mutex);
        // Reading the flags clears them, which lets an aborted port read and write again.
        errors = impl_->latched;
        impl_->latched = 0;
        if (stat) {
            stat->cbInQue = static_cast<DWORD>(impl_->toNear.size());
            stat->cbOutQue = 0;
        }
        return !impl_->Broken();
    }

    bool Read(void* buffer, DWORD n, DWORD& moved) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        moved = 0;
        std::unique_lock lock(impl_->mutex);
        // Taken once for the whole call, so bytes that trickle in do not extend the time-out.
        const auto deadline = DeadlineFor(impl_->timeouts.ReadTotalTimeoutConstant);
        for (;;) {
            if (impl_->Broken() || impl_->Aborted()) return Failed();
            while (moved < n && !impl_->toNear.empty()) {
                out[moved++] = impl_->toNear.front();
                impl_->toNear.pop_front();
                ++impl_->consumed;
                // Stops at the marked byte: with 3 flagged bytes queued ahead of others, a read of
                // 10 returns 3.
                if (LatchDueErrors()) return true;  // the rest waits for ClearCommError
            }
            if (moved == n) return true;
            const bool more = impl_->WaitUntil(
                lock, deadline, [this] { return !impl_->toNear.empty() || impl_->Broken(); });
            // A time-out is a success with the bytes moved so far, possibly none.
            if (!more) return true;
        }
    }

    bool Write(const void* buffer, DWORD n, DWORD& moved) override {
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        moved = 0;
        std::unique_lock lock(impl_->mutex);
        // Counted ahead of the checks, so a write that fails is counted too.
        ++impl_->writeCalls;
        impl_->Notify();
        if (impl_->Broken() || impl_->Aborted()) return Failed();
        switch (impl_->writeMode) {
            case LoopLine::WriteMode::Fail:
                return false;
            case LoopLine::WriteMode::StallCts: {
                const auto deadline = DeadlineFor(impl_->timeouts.WriteTotalTimeoutConstant);
                impl_->WaitUntil(lock, deadline, [this] {
                    return impl_->Broken() || impl_->writeMode != LoopLine::WriteMode::StallCts;
                });
                // moved is still 0 here, whether the time-out passed or the mode changed.
                return !impl_->Broken();
            }
            case LoopLine::WriteMode::Short:
                // 5 bytes become 2, and a single byte becomes 0.
                moved = n / 2;
                break;
            case LoopLine::WriteMode::Normal:
                moved = n;
                break;
        }
        impl_->toFar.insert(impl_->toFar.end(), in, in + moved);
        impl_->Notify();
        return true;
    }

    void Cancel() override {
        std::lock_guard lock(impl_->mutex);
        // The flag stays set, so later reads and writes fail too until the port is opened again.
        impl_->cancelled = true;
        impl_->Notify();
    }

    std::optional<int> LatencyTimerMs() override {
        std::lock_guard lock(impl_->mutex);
        return impl_->latencyTimer;
    }

    std::string TakeFailure() override {
        std::lock_guard lock(impl_->mutex);
        // Hands out the reason once; several failures since the last call count as one.
        return std::exchange(impl_->failureNoted, false) ? LoopLine::kHangUpReason : "";
    }

  private:
    // A failed read or write (lock held); a hung-up line notes its reason.
    bool Failed() {
        // A cancelled call fails on request, so it notes no reason even on a hung-up line.
        if (impl_->hungUp && !impl_->cancelled) impl_->failureNoted = true;
        return false;
    }

    bool Usable(LoopLine::Call call) {
        std::lock_guard lock(impl_->mutex);
        return !impl_->Refuse(call) && !impl_->Broken();
    }

    // Latches the flags of every mark the near end has read up to; true when any latched.
    bool LatchDueErrors() {
        bool any = false;
        // The marks are in rising order, so the first one beyond consumed ends the search.
        while (!impl_->errorMarks.empty() && impl_->errorMarks.front().first <= impl_->consumed) {
            impl_->latched |= impl_->errorMarks.front().second;
            impl_->errorMarks.pop_front();
            any = true;
        }
        return any;
    }

    std::shared_ptr<LoopLine::Impl> impl_;
};

}  // namespace

namespace {
// Declared ahead because Create registers it before its definition below.
std::unique_ptr<PortDevice> OpenLoopPort(const std::string& name);
}  // namespace

std::shared_ptr<LoopLine> LoopLine::Create(const std::string& name) {
    // "loop:" names open only in programs that make lines: tests, benchmarks, fuzz targets.
    static std::once_flag registered;
    // Lines may be created from several threads; the prefix is still registered once.
    std::call_once(registered, [] { RegisterDevice("loop:", OpenLoopPort); });
    auto impl = std::make_shared<Impl>();
    impl->name = "loop:" + name;
    {
        std::lock_guard lock(registryMutex);
        auto& slot = Registry()[impl->name];
        // A name in use yields nullptr, while an entry whose Impl is gone is reused.
        if (!slot.expired()) return nullptr;
        slot = impl;
    }
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<LoopLine>(new LoopLine(std::move(impl)));
}

LoopLine::LoopLine(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Erases the entry by hand because an open port still holds the Impl: the weak pointer would not
// expire and the name would stay taken. Clearing registered then wakes a blocked near end and
// fails its calls.
LoopLine::~LoopLine() {
    {
        std::lock_guard lock(registryMutex);
        auto it = Registry().find(impl_->name);
        if (it != Registry().end() && it->second.lock() == impl_) Registry().erase(it);
    }
    std::lock_guard lock(impl_->mutex);
    impl_->registered = false;
    impl_->Notify();
}

const std::string& LoopLine::Name() const {
    return impl_->name;
}

bool LoopLine::IsOpen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->nearOpen;
}

void LoopLine::Send(std::span<const std::uint8_t> bytes, DWORD errorsAfter) {
    std::lock_guard lock(impl_->mutex);
    impl_->toNear.insert(impl_->toNear.end(), bytes.begin(), bytes.end());
    impl_->sent += bytes.size();
    // The mark lies just after the new bytes. Without bytes there is no position to wait for, so
    // the flags latch at once.
    if (errorsAfter != 0) {
        if (bytes.empty())
            impl_->latched |= errorsAfter;
        else
            impl_->errorMarks.emplace_back(impl_->sent, errorsAfter);
    }
    impl_->Notify();
}

void LoopLine::Send(std::initializer_list<std::uint8_t> bytes, DWORD errorsAfter) {
    // The other overload takes the lock, and the mutex is not recursive, so none is taken here.
    Send(std::span<const std::uint8_t>(bytes.begin(), bytes.size()), errorsAfter);
}

void LoopLine::InjectErrors(DWORD flags) {
    std::lock_guard lock(impl_->mutex);
    impl_->latched |= flags;
    impl_->Notify();
}

std::vector<std::uint8_t> LoopLine::Receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // The result is not needed: after a time-out the queue is empty, and so is the returned
    // vector.
    impl_->changed.wait_for(lock, timeout, [this] { return !impl_->toFar.empty(); });
    std::vector<std::uint8_t> bytes(impl_->toFar.begin(), impl_->toFar.end());
    impl_->toFar.clear();
    return bytes;
}

std::vector<std::uint8_t> LoopLine::ReceiveExactly(std::size_t count,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_for(lock, timeout, [&] { return impl_->toFar.size() >= count; });
    // With 6 bytes waiting and a count of 4, 4 are taken and 2 stay for the next call; after a
    // time-out with 3, those 3 are returned.
    const std::size_t n = std::min(count, impl_->toFar.size());
    std::vector<std::uint8_t> bytes(impl_->toFar.begin(),
                                    impl_->toFar.begin() + static_cast<long>(n));
    impl_->toFar.erase(impl_->toFar.begin(), impl_->toFar.begin() + static_cast<long>(n));
    return bytes;
}

std::size_t LoopLine::Pending() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->toFar.size();
}

void LoopLine::FailNext(Call call) {
    std::lock_guard lock(impl_->mutex);
    // Asking twice before the near end makes the call still gives one refusal.
    impl_->failNext |= 1u << static_cast<unsigned>(call);
}

void LoopLine::SetWriteMode(WriteMode mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->writeMode = mode;
    // Wakes a write stalled on CTS, which returns once the mode is another.
    impl_->Notify();
}

int LoopLine::WriteCalls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->writeCalls;
}

void LoopLine::SetLatencyTimer(std::optional<int> ms) {
    std::lock_guard lock(impl_->mutex);
    impl_->latencyTimer = ms;
}

void LoopLine::HangUp() {
    std::lock_guard lock(impl_->mutex);
    // Besides failing the traffic, this keeps OpenLoopPort from opening the line again.
    impl_->hungUp = true;
    impl_->Notify();
}

DCB LoopLine::State() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dcb;
}

COMMTIMEOUTS LoopLine::Timeouts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timeouts;
}

namespace {

// The near end of a registered line; nullptr when the name is unknown or the near end is
// already open.
std::unique_ptr<PortDevice> OpenLoopPort(const std::string& name) {
    std::shared_ptr<LoopLine::Impl> impl;
    {
        std::lock_guard lock(registryMutex);
        auto it = Registry().find(name);
        if (it == Registry().end()) return nullptr;
        // The shared pointer keeps the Impl alive after the registry lock is released.
        impl = it->second.lock();
    }
    if (!impl) return nullptr;
    std::lock_guard lock(impl->mutex);
    if (impl->nearOpen || impl->hungUp) return nullptr;
    impl->nearOpen = true;
    impl->cancelled = false;
    // A fresh port starts with the driver's defaults and no latched errors.
    impl->dcb = DCB{};
    impl->dcb.BaudRate = 9600;
    impl->latched = 0;
    return std::make_unique<LoopPort>(impl);
}

}  // namespace

}  // namespace kovrin
