/*
 * Queues telegram copies in a ring: head_ marks the oldest frame, count_ tells how many are
 * queued, and mutex_ guards both. vloz fills the slot behind the last frame and wakes one waiting
 * taker, while vyber empties the slot at head_. An owner counter must outlive the frames that name
 * it, since vyber, vyprazdni and odeber lower it through the stored pointer.
 */
#include "uque.h"

#include <algorithm>

#include "link/messages.h"
#include "platform/exception.h"

namespace kovrin {

Tuque::Tuque(int capacity) : capacity_(capacity), frames_(static_cast<std::size_t>(capacity)) {}

Tuque::~Tuque() {
    vyprazdni();
}

void Tuque::vloz(const std::uint8_t* bytes, int length, OwnerCounter* owner) {
    // The copy is made before the lock is taken: the allocation need not block other threads.
    FrameBytes copy(new std::uint8_t[static_cast<std::size_t>(length)]);
    std::copy_n(bytes, length, copy.get());
    {
        std::lock_guard lock(mutex_);
        if (count_ >= capacity_) throw Exception(std::string(msg::kQueueFull));
        Frame& slot = Slot(count_);
        slot.bytes = std::move(copy);
        slot.length = length;
        slot.owner = owner;
        ++count_;
        if (owner) owner->fetch_add(1);
    }
    arrived_.notify_one();
}

int Tuque::vyber(FrameBytes& bytes) {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return 0;
    Frame& first = Slot(0);
    if (first.owner) first.owner->fetch_sub(1);
    bytes = std::move(first.bytes);
    const int length = first.length;
    first = Frame{};
    // Wraps at the end of the ring: with capacity 4, head_ goes from 3 to 0.
    head_ = (head_ + 1) % capacity_;
    --count_;
    return length;
}

int Tuque::vyber(FrameBytes& bytes, std::chrono::steady_clock::time_point deadline) {
    {
        // The lock is released before the other vyber is called, because that one locks mutex_
        // again and std::mutex is not recursive.
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_until(lock, deadline, [this] { return count_ > 0; })) return 0;
    }
    // Another taker may have been faster; then this one comes away empty, as after a poll.
    return vyber(bytes);
}

void Tuque::vyprazdni() {
    std::lock_guard lock(mutex_);
    for (int i = count_ - 1; i >= 0; --i) {
        Frame& f = Slot(i);
        if (f.owner) f.owner->fetch_sub(1);
        f = Frame{};
    }
    count_ = 0;
}

void Tuque::odeber(OwnerCounter* owner) {
    std::lock_guard lock(mutex_);
    int kept = 0;
    // Closes the gaps in place: with owners A B A C, dropping A moves B to slot 0 and C to slot 1.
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
}

int Tuque::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace kovrin
