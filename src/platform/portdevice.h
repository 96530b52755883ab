// What a handle of the serial port service points to on POSIX systems: one open device.
// commport_posix.cpp forwards each call to it; termios devices and the in-memory line
// implement it.
#pragma once

#include "commport.h"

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
};

}  // namespace kovrin
