// The live list as the console runs it: ScanBus (engine/busscan.h) on a thread of its own,
// one speed at a time, so that the window's thread stays free while the bus is probed.
//
// Thread contract: built, polled and destroyed on the console's thread.  The scan thread
// uses only the port's channels 0 and 2 and odesli; the console reopens the port between
// two speeds, only once Done() (the thread has ended).  The destructor stops the scan and
// joins the thread.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/busscan.h"

namespace kovrin {

class Tucom;

class LiveList {
  public:
    LiveList(Tucom& port, ScanSettings settings);
    ~LiveList();
    LiveList(const LiveList&) = delete;
    LiveList& operator=(const LiveList&) = delete;

    void Stop() { stop_.store(true); }
    bool Done() const { return done_.load(); }
    // The report; call once Done().
    ScanReport Take();
    // The answers taken since the last call, in the order taken (while the scan runs too).
    std::vector<ScanAnswer> TakeFound();

  private:
    std::mutex foundMutex_;
    std::vector<ScanAnswer> found_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    ScanReport report_;
    std::thread thread_;
};

}  // namespace kovrin
