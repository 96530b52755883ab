// LineThread: what the receiver and the transmitter share beyond TThread: a stop that
// also ends their short pauses, so that closing the port is not held up by a 50 ms retry
// pause or a 5 ms idle pause, and the one way to end them (Halt).
//
// Thread contract: Stop() and Halt() from any thread but the line thread itself (the port
// object's); Pause() on the thread itself.  A blocked ReadFile or WriteFile is not ended by
// Stop() alone: Halt() cancels the handle (PortCancel) as well.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/commport.h"
#include "platform/tthread.h"

namespace kovrin {

class LineThread : public TThread {
  public:
    LineThread() : TThread(false) {}

    // Terminate, end a pause in progress and wake the thread if it is suspended.
    void Stop() {
        Terminate();
        {
            std::lock_guard lock(pauseMutex_);
            stopping_ = true;
        }
        pauseEnd_.notify_all();
        Resume();
    }

    // Ends the thread whatever the port's time-out: Stop() ends its pauses and wakes it
    // from suspension, the cancel ends a blocked read or write on handle (and fails every
    // later one), and the wait returns once Execute() has.  handle may be invalid (nothing to
    // cancel).  Derived destructors call it first, before their own members go.
    void Halt(HANDLE handle) {
        Stop();
        if (handle != INVALID_HANDLE_VALUE) PortCancel(handle);
        WaitFor();
    }

  protected:
    // Sleeps for the given time, or less when Stop() comes first.
    void Pause(std::chrono::milliseconds time) {
        std::unique_lock lock(pauseMutex_);
        pauseEnd_.wait_for(lock, time, [this] { return stopping_; });
    }

  private:
    std::mutex pauseMutex_;
    std::condition_variable pauseEnd_;
    bool stopping_ = false;
};

}  // namespace kovrin
