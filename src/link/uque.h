// Tuque: a first-in, first-out queue of telegram copies shared by several threads.
//
// Each queued frame holds a private copy of its bytes and may name an owner counter that it
// keeps raised by one while it is queued (the sending channel's count of waiting
// telegrams).  The counter is raised and lowered only under this queue's lock.
//
// Thread safety: every operation may be called from any thread; each holds the queue's
// lock from its first look at the frames to its last change, and never while waiting.
// A frame taken with vyber belongs to the taker.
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
    void vloz(const std::uint8_t* bytes, int length, OwnerCounter* owner);

    // Takes the oldest frame: returns its length and hands its bytes over, lowering its
    // owner.  Returns 0 and leaves bytes untouched when the queue is empty.
    int vyber(FrameBytes& bytes);

    // As vyber, but waits for a frame until the deadline (steady clock) when the queue is
    // empty.  Returns 0 when none came in time.
    int vyber(FrameBytes& bytes, std::chrono::steady_clock::time_point deadline);

    // Drops every frame, lowering the owners.
    void vyprazdni();

    // Drops every frame of that owner, lowering it once per frame; the rest keep their order.
    void odeber(OwnerCounter* owner);

    int Count() const;

  private:
    struct Frame {
        FrameBytes bytes;
        int length = 0;
        OwnerCounter* owner = nullptr;
    };

    // Ring of capacity slots, reserved at construction so vloz never grows it.
    Frame& Slot(int i) { return frames_[(head_ + i) % capacity_]; }

    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Frame> frames_;
    int head_ = 0;
    int count_ = 0;
};

}  // namespace kovrin
