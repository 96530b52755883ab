#include "link/uque.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "link/messages.h"
#include "platform/exception.h"
#include "support/wait.h"

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::Eventually;

// Without an owner the frame is counted nowhere but in the queue.
void Put(Tuque& q, const Bytes& b, OwnerCounter* owner = nullptr) {
    q.vloz(b.data(), static_cast<int>(b.size()), owner);
}

Bytes Take(Tuque& q) {
    FrameBytes bytes;
    const int n = q.vyber(bytes);
    return n == 0 ? Bytes{} : Bytes(bytes.get(), bytes.get() + n);
}

// Puts the number into the first two bytes, high byte first, so that frames stay distinct beyond
// 256: 6999 is 0x1B57 and gives 1B 57 16.
Bytes Numbered(int i) {
    return {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0x16};
}

TEST(Tuque, FullAtCapacityKeepsTheFirstFramesInOrder) {
    Tuque q(7000);
    OwnerCounter owner{0};
    for (int i = 0; i < 7000; ++i) Put(q, Numbered(i), &owner);
    try {
        Put(q, Numbered(7000), &owner);
        FAIL() << "the 7001st frame was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), msg::kQueueFull);
    }
    // The refused frame must not be counted for its owner, or the counter would never come back to
    // zero.
    EXPECT_EQ(owner.load(), 7000);
    ASSERT_EQ(q.Count(), 7000);
    for (int i = 0; i < 7000; ++i) ASSERT_EQ(Take(q), Numbered(i)) << i;
    EXPECT_EQ(owner.load(), 0);
    EXPECT_EQ(q.Count(), 0);
}

TEST(Tuque, FramesOfEveryLengthComeOutAsPutIn) {
    Tuque q(10);
    const Bytes sc = {0xE5};
    const Bytes longest(255, 0xAB);
    Put(q, sc);
    Put(q, longest);
    Put(q, Numbered(1));
    EXPECT_EQ(Take(q), sc);
    EXPECT_EQ(Take(q), longest);
    EXPECT_EQ(Take(q), Numbered(1));
}

TEST(Tuque, TakingFromEmptyLeavesTheBytesAlone) {
    Tuque q(4);
    FrameBytes bytes(new std::uint8_t[1]{0x42});
    const std::uint8_t* before = bytes.get();
    // A take that finds nothing must not free or replace the buffer the caller passes in.
    EXPECT_EQ(q.vyber(bytes), 0);
    EXPECT_EQ(bytes.get(), before);
    EXPECT_EQ(bytes[0], 0x42);
}

TEST(Tuque, OdeberDropsOneOwnersFramesAndKeepsTheRestInOrder) {
    Tuque q(10);
    OwnerCounter a{0}, b{0};
    Put(q, {0xA1}, &a);
    Put(q, {0xB1}, &b);
    Put(q, {0xA2}, &a);
    Put(q, {0xB2}, &b);
    ASSERT_EQ(a.load(), 2);
    q.odeber(&a);
    EXPECT_EQ(a.load(), 0);
    EXPECT_EQ(b.load(), 2);
    EXPECT_EQ(Take(q), Bytes{0xB1});
    EXPECT_EQ(Take(q), Bytes{0xB2});
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(b.load(), 0);
}

TEST(Tuque, EmptyingRestoresOwnersAndWrapsTheRing) {
    // The counter starts at 5 to show that emptying subtracts the queue's own frames and does not
    // just set it to zero. It goes 6, 5, 6 and back to 5.
    OwnerCounter a{5}, b{0};
    {
        Tuque q(3);
        // Move the ring's head, so that emptying and refilling cross its end.
        Put(q, {1}, &a);
        Put(q, {2}, &b);
        Take(q);
        Put(q, {3}, &a);
        Put(q, {4});
        q.vyprazdni();
        EXPECT_EQ(a.load(), 5);
        EXPECT_EQ(b.load(), 0);
        EXPECT_EQ(q.Count(), 0);
        // Three frames fit again, so emptying gave back all the slots, wherever the head stands.
        // One is taken and two are left for the destructor to release.
        for (std::uint8_t i = 10; i < 13; ++i) Put(q, {i}, &b);
        EXPECT_EQ(Take(q), Bytes{10});
        EXPECT_EQ(b.load(), 2);
    }
    // Destroying a queue releases the owners of the frames still in it.
    EXPECT_EQ(b.load(), 0);
}

TEST(Tuque, DeadlineWaitTakesAFrameQueuedByAnotherThread) {
    Tuque q(4);
    // The frame comes only once the taker sleeps in its wait.
    std::thread producer([&] {
        if (Eventually([&] { return q.Blocked() == 1; })) Put(q, {0xE5});
    });
    FrameBytes bytes;
    const int n = q.vyber(bytes, std::chrono::steady_clock::now() + 10s);
    producer.join();
    ASSERT_EQ(n, 1);
    EXPECT_EQ(bytes[0], 0xE5);
}

TEST(Tuque, DeadlineWaitOnSilenceReturnsNothing) {
    Tuque q(4);
    FrameBytes bytes;
    EXPECT_EQ(q.vyber(bytes, std::chrono::steady_clock::now() + 20ms), 0);
    EXPECT_EQ(bytes, nullptr);
}

// A frame announced with Expect: the waiting taker (woken to spin for it, or already
// spinning) gets it; an announced frame that never comes ends the wait at the deadline,
// however long the spin time, and never earlier.
TEST(Tuque, ExpectedFramesAreTakenAndAFrameThatNeverComesEndsAtTheDeadline) {
    using Clock = std::chrono::steady_clock;
    for (const auto spin : {std::chrono::nanoseconds(200us), std::chrono::nanoseconds(1h)}) {
        Tuque q(4);
        q.SetSpin(spin);
        std::thread producer([&] {
            // Announced once the taker sleeps; announced again (the short spin having run
            // out, so that the taker went back to sleep) and queued.
            if (!Eventually([&] { return q.Blocked() == 1; })) return;
            const auto announced = Clock::now();
            q.Expect();
            if (spin < 1s)
                Eventually([&] { return Clock::now() - announced > spin && q.Blocked() == 1; });
            q.Expect();
            Put(q, {0x10, 0x20});
        });
        FrameBytes bytes;
        EXPECT_EQ(q.vyber(bytes, Clock::now() + 10s), 2);
        producer.join();
        EXPECT_EQ(bytes[1], 0x20);

        q.Expect();  // nothing follows
        const auto deadline = Clock::now() + 30ms;
        EXPECT_EQ(q.vyber(bytes, deadline), 0);
        EXPECT_GE(Clock::now(), deadline);
    }
}

// A frame announced to come later: the blocked taker, woken to sleep until the spin's
// start, still takes a frame that comes before it at once, and a wait whose deadline comes
// before the spin, or whose spin finds nothing, ends at the deadline, never earlier.
TEST(Tuque, AFrameAnnouncedForLaterIsTakenWhenItComesAndTheDeadlineHolds) {
    using Clock = std::chrono::steady_clock;
    Tuque q(4);
    q.SetSpin(200us);
    std::thread producer([&] {
        if (!Eventually([&] { return q.Blocked() == 1; })) return;
        q.Expect(Clock::now() + 1h);
        Eventually([&] { return q.Blocked() == 1; });  // asleep again, until the spin
        Put(q, {0x10, 0x20});
    });
    FrameBytes bytes;
    EXPECT_EQ(q.vyber(bytes, Clock::now() + 10s), 2);
    producer.join();

    for (const auto start : {std::chrono::nanoseconds(1h), std::chrono::nanoseconds(10ms)}) {
        q.Expect(Clock::now() + start);  // nothing follows
        const auto deadline = Clock::now() + 30ms;
        EXPECT_EQ(q.vyber(bytes, deadline), 0);
        EXPECT_GE(Clock::now(), deadline);
    }
}

}  // namespace
}  // namespace kovrin
