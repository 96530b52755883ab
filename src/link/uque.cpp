#include "uque.h"

#include <algorithm>
#include <thread>

#include "link/messages.h"
#include "platform/exception.h"

namespace kovrin {

Tuque::Tuque(int capacity) : capacity_(capacity), frames_(static_cast<std::size_t>(capacity)) {}

Tuque::~Tuque() {
    vyprazdni();
}

void Tuque::vloz(const std::uint8_t* bytes, int length, OwnerCounter* owner,
                 std::chrono::steady_clock::time_point began) {
    // The copy is made before the lock is taken: the allocation need not block other threads.
    FrameBytes copy(new std::uint8_t[static_cast<std::size_t>(length)]);
    std::copy_n(bytes, length, copy.get());
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (count_ >= capacity_) throw Exception(std::string(msg::kQueueFull));
        Frame& slot = Slot(count_);
        slot.bytes = std::move(copy);
        slot.length = length;
        slot.owner = owner;
        slot.began = began;
        ++count_;
        size_.store(count_);
        expectedAt_.store(0);
        if (owner) owner->fetch_add(1);
        wake = blocked_ > 0;
    }
    if (wake) arrived_.notify_one();
}

int Tuque::vyber(FrameBytes& bytes, std::chrono::steady_clock::time_point* began) {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return 0;
    Frame& first = Slot(0);
    if (first.owner) first.owner->fetch_sub(1);
    bytes = std::move(first.bytes);
    const int length = first.length;
    if (began) *began = first.began;
    first = Frame{};
    head_ = (head_ + 1) % capacity_;
    --count_;
    size_.store(count_);
    return length;
}

int Tuque::vyber(FrameBytes& bytes, std::chrono::steady_clock::time_point deadline,
                 std::chrono::steady_clock::time_point* began) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (const int length = vyber(bytes, began)) return length;
        Clock::time_point now = Clock::now();
        if (now >= deadline) return 0;
        // A frame on its way: spin for it rather than sleep and be woken.
        while (size_.load() == 0 && Expecting(now) && now < deadline) {
            std::this_thread::yield();
            now = Clock::now();
        }
        if (size_.load() > 0) continue;
        if (now >= deadline) return 0;
        std::unique_lock lock(mutex_);
        now = Clock::now();
        if (count_ > 0 || Expecting(now)) continue;
        const std::uint64_t seen = nudges_;
        ++blocked_;
        arrived_.wait_until(lock, WakeAt(now, deadline),
                            [&] { return count_ > 0 || nudges_ != seen; });
        --blocked_;
        // A frame (taken at the top; another taker may have been faster, and then this one
        // comes away empty at the deadline, as after a poll), a nudge, the start of an
        // expected frame's spin, or the deadline.
    }
}

bool Tuque::Expecting(std::chrono::steady_clock::time_point now) const {
    const std::int64_t at = expectedAt_.load();
    const std::int64_t since = now.time_since_epoch().count() - at;
    return at != 0 && since >= 0 && since < spin_.load();
}

std::chrono::steady_clock::time_point Tuque::WakeAt(
    std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::time_point deadline) const {
    using Clock = std::chrono::steady_clock;
    const std::int64_t at = expectedAt_.load();
    if (at <= now.time_since_epoch().count()) return deadline;  // none, or begun already
    return std::min(deadline, Clock::time_point(Clock::duration(at)));
}

void Tuque::Expect(std::chrono::steady_clock::time_point from) {
    if (spin_.load() == 0) return;
    {
        std::lock_guard lock(mutex_);
        const auto start = std::max(from, std::chrono::steady_clock::now());
        expectedAt_.store(std::max<std::int64_t>(1, start.time_since_epoch().count()));
        if (blocked_ == 0) return;
        ++nudges_;
    }
    arrived_.notify_all();
}

void Tuque::SetSpin(std::chrono::nanoseconds spin) {
    spin_.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(spin).count());
}

void Tuque::vyprazdni() {
    std::lock_guard lock(mutex_);
    for (int i = count_ - 1; i >= 0; --i) {
        Frame& f = Slot(i);
        if (f.owner) f.owner->fetch_sub(1);
        f = Frame{};
    }
    count_ = 0;
    size_.store(0);
}

void Tuque::odeber(OwnerCounter* owner) {
    std::lock_guard lock(mutex_);
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        Frame& f = Slot(i);
        if (f.owner == owner) {
            owner->fetch_sub(1);
            f = Frame{};
        } else {
            if (kept != i) Slot(kept) = std::move(f);
            ++kept;
        }
    }
    count_ = kept;
    size_.store(kept);
}

int Tuque::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

int Tuque::Blocked() const {
    std::lock_guard lock(mutex_);
    return blocked_;
}

}  // namespace kovrin
