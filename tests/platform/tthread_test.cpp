#include "platform/tthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kovrin {
namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 30s;  // generous: a hang fails the test instead of blocking it

// WaitFor with a deadline, so that a thread that never ends fails the test.
bool EndsWithin(TThread& thread, std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, [&] { thread.WaitFor(); });
    if (done.wait_for(limit) == std::future_status::ready) return true;
    thread.Terminate();
    thread.Resume();  // unstick it so the test can end
    return false;
}

// Sleeps whenever it has consumed everything produced, like the transmitter on an empty
// queue; the producer raises the counter and then wakes it, like odesli.
class Consumer : public TThread {
  public:
    Consumer() : TThread(false) { Start(); }
    ~Consumer() override {
        Terminate();
        Resume();
        WaitFor();
    }

    std::atomic<int> produced{0};

    int Consumed() {
        std::lock_guard lock(mutex_);
        return consumed_;
    }
    bool WaitConsumed(int n, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return consumed_ >= n; });
    }

  protected:
    void Execute() override {
        while (!Terminated()) {
            SuspendIf([this] { return produced.load() == Consumed(); });
            while (Consumed() < produced.load()) {
                std::lock_guard lock(mutex_);
                ++consumed_;
                changed_.notify_all();
            }
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int consumed_ = 0;
};

TEST(TThread, NoWakeUpIsLostBetweenDecidingToSleepAndSleeping) {
    Consumer consumer;
    constexpr int kRounds = 20000;
    auto until = std::chrono::steady_clock::now() + kDeadline;
    for (int i = 1; i <= kRounds; ++i) {
        consumer.produced.store(i);
        consumer.Resume();
        // Waiting for each round makes the consumer go to sleep nearly every time, so the
        // wake-up keeps meeting a thread on its way to sleep.
        auto left = std::chrono::duration_cast<std::chrono::seconds>(
            until - std::chrono::steady_clock::now());
        ASSERT_TRUE(consumer.WaitConsumed(i, std::max(left, 1s))) << "lost wake-up in round " << i;
    }
    EXPECT_EQ(consumer.Consumed(), kRounds);
}

class Recorder : public TThread {
  public:
    explicit Recorder(bool suspendFirst) : TThread(true), suspendFirst_(suspendFirst) {}
    std::atomic<int> runs{0};
    std::atomic<bool> passedSuspend{false};

  protected:
    void Execute() override {
        ++runs;
        if (suspendFirst_) {
            Suspend();
            passedSuspend = true;
        }
    }

  private:
    bool suspendFirst_;
};

TEST(TThread, CreatedSuspendedStartsOnFirstResumeOnly) {
    Recorder thread(false);
    EXPECT_TRUE(thread.Suspended());
    EXPECT_EQ(thread.runs, 0);
    thread.Resume();
    ASSERT_TRUE(EndsWithin(thread, kDeadline));
    EXPECT_EQ(thread.runs, 1);
    EXPECT_FALSE(thread.Suspended());
    thread.Resume();  // already running or ended: nothing happens
    EXPECT_EQ(thread.runs, 1);
}

TEST(TThread, NeverStartedThreadWaitsForNothing) {
    Recorder thread(false);
    ASSERT_TRUE(EndsWithin(thread, kDeadline));
    EXPECT_EQ(thread.runs, 0);
}

TEST(TThread, TerminatedThreadNeverSleepsAgain) {
    Recorder thread(true);
    thread.Terminate();
    thread.Resume();  // starts Execute, whose Suspend must return at once
    ASSERT_TRUE(EndsWithin(thread, kDeadline));
    EXPECT_TRUE(thread.passedSuspend);
    EXPECT_FALSE(thread.Suspended());
}

TEST(TThread, SuspendedReadsTrueWhileItSleepsAndResumeWakesIt) {
    Recorder thread(true);
    thread.Resume();
    auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!thread.Suspended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(thread.Suspended());
    EXPECT_FALSE(thread.passedSuspend);
    thread.Resume();
    ASSERT_TRUE(EndsWithin(thread, kDeadline));
    EXPECT_TRUE(thread.passedSuspend);
}

}  // namespace
}  // namespace kovrin
