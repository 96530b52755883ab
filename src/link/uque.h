// Tuque: a first-in, first-out queue of telegram copies shared by several threads.
//
// Each queued frame holds a private copy of its bytes and may name an owner counter that it
// keeps raised by one while it is queued (the sending channel's count of waiting
// telegrams).  The counter is raised and lowered only under this queue's lock.
//
// Thread safety: every operation may be called from any thread; each holds the queue's
// lock from its first look at the frames to its last change, and never while waiting.
// A frame taken with vyber belongs to the taker.
//
// Waking: vloz wakes a taker blocked in vyber(deadline) only when one is blocked (no
// system call otherwise).  Expect tells the queue that a frame is on its way and from when
// it may come (the receiver has read a telegram's first bytes): a blocked taker wakes at
// once, sleeps until then and spins (yielding) for up to the spin time, so that the frame,
// when it comes, is taken without another wake-up; the thread's wake-ups are paid while
// the rest of the telegram is on the wire.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kovrin {

using FrameBytes = std::unique_ptr<std::uint8_t[]>;
using OwnerCounter = std::atomic<int>;

class Tuque {
  public:
    explicit Tuque(int capacity);
    ~Tuque();  // vyprazdni

    Tuque(const Tuque&) = delete;
    Tuque& operator=(const Tuque&) = delete;

    // Appends a copy of the bytes; raises the owner (when given) by one.  Throws Exception
    // "Fronta je zaplněna." when the queue holds its capacity; the queue is then unchanged.
    // began: when the frame's first byte arrived (steady clock; the default when nobody
    // knows), handed out with the frame.
    void vloz(const std::uint8_t* bytes, int length, OwnerCounter* owner,
              std::chrono::steady_clock::time_point began = {});

    // Takes the oldest frame: returns its length and hands its bytes over, lowering its
    // owner, and, when asked, when its first byte arrived.  Returns 0 and leaves bytes and
    // began untouched when the queue is empty.
    int vyber(FrameBytes& bytes, std::chrono::steady_clock::time_point* began = nullptr);

    // As vyber, but waits for a frame until the deadline (steady clock) when the queue is
    // empty.  Returns 0 when none came in time.
    int vyber(FrameBytes& bytes, std::chrono::steady_clock::time_point deadline,
              std::chrono::steady_clock::time_point* began = nullptr);

    // A frame is on its way and may come from `from` on (steady clock; now, when that is
    // past): takers spin for it up to the spin time from then.  A taker blocked in
    // vyber(deadline) wakes and sleeps until then instead of until its deadline.  No
    // effect while the spin time is 0.
    void Expect(std::chrono::steady_clock::time_point from = {});
    // How long a taker in vyber(deadline) spins for an expected frame; 0 (the default): never.
    void SetSpin(std::chrono::nanoseconds spin);

    // Drops every frame, lowering the owners.
    void vyprazdni();

    // Drops every frame of that owner, lowering it once per frame; the rest keep their order.
    void odeber(OwnerCounter* owner);

    int Count() const;
    // Takers blocked in vyber(deadline) right now, waiting for a frame or a nudge.
    int Blocked() const;

  private:
    struct Frame {
        FrameBytes bytes;
        int length = 0;
        OwnerCounter* owner = nullptr;
        std::chrono::steady_clock::time_point began{};
    };

    // Ring of capacity slots, reserved at construction so vloz never grows it.
    Frame& Slot(int i) { return frames_[(head_ + i) % capacity_]; }

    // True from an Expect()'s start for the spin time, while no frame came since.
    bool Expecting(std::chrono::steady_clock::time_point now) const;
    // Until when a taker that found nothing at `now` sleeps: the deadline, or the start of
    // an expected frame's spin when that is still to come and comes first.  Under the lock.
    std::chrono::steady_clock::time_point WakeAt(
        std::chrono::steady_clock::time_point now,
        std::chrono::steady_clock::time_point deadline) const;

    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Frame> frames_;
    int head_ = 0;
    int count_ = 0;
    int blocked_ = 0;           // takers waiting on arrived_ (under the lock)
    std::uint64_t nudges_ = 0;  // Expect() calls that found a blocked taker (under the lock)
    std::atomic<int> size_{0};  // count_, for spinning takers (written under the lock)
    // Where the last Expect()'s spin starts (steady clock ticks; 0: none since the last vloz)
    // and the spin time, for spinning takers without the lock.
    std::atomic<std::int64_t> expectedAt_{0};
    std::atomic<std::int64_t> spin_{0};
};

}  // namespace kovrin
