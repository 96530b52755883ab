// LineThread: what the receiver and the transmitter share beyond TThread: a stop that
// also ends their short pauses, so that closing the port is not held up by a 50 ms retry
// pause or a 5 ms idle pause.
//
// Thread contract: Stop() from any thread (the port object's); Pause() on the thread
// itself.  A blocked ReadFile or WriteFile is not ended by Stop(): the owner cancels the
// handle (PortCancel) as well.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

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
