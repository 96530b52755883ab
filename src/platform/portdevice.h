// What a handle of the serial port service points to: one open device.  commport.cpp
// forwards each call to it; termios devices (POSIX), Win32 COM ports (Windows) and the
// in-memory test line implement it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/commport.h"

namespace kovrin {

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual bool Setup(DWORD inQueue, DWORD outQueue) = 0;
    virtual bool GetState(DCB& dcb) = 0;
    virtual bool SetState(const DCB& dcb) = 0;
    virtual bool SetTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    virtual bool SetMask(DWORD mask) = 0;
    virtual bool ClearError(DWORD& errors, COMSTAT* stat) = 0;
    virtual bool Read(void* buffer, DWORD n, DWORD& moved) = 0;
    virtual bool Write(const void* buffer, DWORD n, DWORD& moved) = 0;
    virtual void Cancel() = 0;
    // The adapter's latency timer in ms, where its driver tells it.
    virtual std::optional<int> LatencyTimerMs() { return std::nullopt; }
    // The system's reason for the latest failed Read, Write or SetState, taken once
    // (commport.h's TakePortFailure); devices that keep none give an empty text.
    virtual std::string TakeFailure() { return {}; }
    // What the device tells about the line's far end once it is set (a remote port's server
    // answers), for the trace; empty for local devices.
    virtual std::string Note() { return {}; }
    // How much later than over a local line a reply may come (a remote port's network round
    // trip); zero for local devices.
    virtual std::chrono::microseconds ExtraDelay() { return std::chrono::microseconds{0}; }
};

}  // namespace kovrin
