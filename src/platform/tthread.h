// A thread that can be created suspended, suspend itself, be woken, be asked to terminate
// and be waited for.
//
// Derived classes override Execute().  Start() begins a thread created running; for a thread
// created suspended the first Resume() begins Execute().
//
// No lost wake-up: a thread suspends itself only with SuspendIf(condition), which tests the
// condition and goes to sleep under the thread's own lock.  A waker that first makes the
// condition false (queues a telegram, fills the job fields) and then calls Resume() is
// therefore never missed.  After Terminate() the thread never goes to sleep again.
//
// Thread contract: Execute() and SuspendIf() run on the thread itself; Resume(),
// Terminate(), Suspended() and WaitFor() may be called from any other thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kovrin {

class TThread {
  public:
    explicit TThread(bool createSuspended);
    virtual ~TThread();  // asks for termination, wakes and waits when the thread still runs

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Begins a thread created running.  Call it at the end of the derived constructor, so
    // that Execute() never sees a half-built object.
    void Start();

    // True while the thread sleeps in SuspendIf, or was created suspended and not yet woken.
    bool Suspended() const;
    // Wakes a sleeping thread (or begins one created suspended).  Does nothing while the
    // thread runs.
    void Resume();

    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    // Blocks until Execute() has returned.  Returns at once for a thread never begun.
    void WaitFor();
    // Blocks until the thread is suspended (or has ended), at most `limit`; true when it is.
    bool WaitSuspended(std::chrono::milliseconds limit);

  protected:
    virtual void Execute() = 0;

    // Called by the thread on itself: sleeps until Resume() when sleepWhen() holds (tested
    // under the thread's lock) and termination has not been asked for.
    void SuspendIf(const std::function<bool()>& sleepWhen);
    void Suspend() {
        SuspendIf([] { return true; });
    }

  private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::condition_variable slept_;
    bool suspended_;
    bool begun_ = false;
    bool finished_ = false;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

}  // namespace kovrin
