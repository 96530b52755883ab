// A serial device opened through termios: what a handle of the serial port service points
// to for "COMn" names and device paths on POSIX systems.
//
// Mapping of the calls:
//   open        O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC, flock(LOCK_EX|LOCK_NB) and TIOCEXCL;
//               the line is put into raw mode (no echo, no XON/XOFF) at once, so nothing
//               is echoed or swallowed before the first SetState.
//   SetState    raw mode, CREAD|CLOCAL, data bits, stop bits, parity (mark and space with
//               CMSPAR), INPCK while parity is checked, CRTSCTS for the CTS/RTS handshake,
//               any speed through termios2 (read back afterwards; a speed the driver
//               refuses fails the call).  RTS toggle: TIOCSRS485
//               where the driver has it, else RTS raised by hand around each write, else
//               (no modem lines: pseudo-terminals, auto-direction adapters) nothing.  DTR
//               is raised for enable and handshake (termios has no DTR flow control).
//               Modem-line settings the device refuses never fail the call.
//   GetState    the record last set, with the speed the driver really took; before the
//               first SetState, the driver's settings.
//   Read/Write  read/write at once, poll only when the driver has nothing to read or no
//               room, against a steady_clock deadline (multiplier * n + constant; all zero
//               means no limit); EINTR and EAGAIN are retried.  A write
//               then drains: TIOCOUTQ polled until empty or the deadline; bytes still queued
//               at the deadline are flushed and not counted.  With RTS keyed by hand, RTS
//               drops when TIOCSERGETLSR reports the transmitter empty, or, where the
//               driver cannot tell or never does, at the telegram's wire time from the
//               start of the write plus two characters (rtsrelease.h).  The interval
//               time-out is not used.
//   ClearError  line-error flags from TIOCGICOUNT deltas, latched after every read; where
//               the driver has no TIOCGICOUNT, PARMRK marks and ParmrkDecoder (overruns are
//               then not seen).  cbInQue from FIONREAD, cbOutQue from TIOCOUTQ.
//   Cancel      an eventfd in every poll set; from then on reads and writes fail at once.
//   failures    a read that fails because the device hung up or failed (end of file, EIO,
//               POLLHUP) keeps the reason for TakeFailure.
//   latency     open asks the driver for low latency (TIOCSSERIAL, ASYNC_LOW_LATENCY: an
//               FTDI adapter's timer goes to 1 ms) where it takes it, and the destructor
//               undoes that; LatencyTimerMs reads the tty's `latency_timer` in sysfs.
//
// Thread safety: one reader and one writer may run at once; ClearError, GetState and
// Cancel may be called from any thread.  The destructor must not race any other call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commport.h"
#include "parmrk.h"
#include "portdevice.h"

namespace kovrin {

class TermiosDevice final : public PortDevice {
  public:
    // nullptr when the path cannot be opened, is not a terminal, or is in use.
    static std::unique_ptr<TermiosDevice> Open(const std::string& path);
    ~TermiosDevice() override;

    TermiosDevice(const TermiosDevice&) = delete;
    TermiosDevice& operator=(const TermiosDevice&) = delete;

    bool Setup(DWORD inQueue, DWORD outQueue) override;
    bool GetState(DCB& dcb) override;
    bool SetState(const DCB& dcb) override;
    bool SetTimeouts(const COMMTIMEOUTS& timeouts) override;
    bool SetMask(DWORD mask) override;
    bool ClearError(DWORD& errors, COMSTAT* stat) override;
    bool Read(void* buffer, DWORD n, DWORD& moved) override;
    bool Write(const void* buffer, DWORD n, DWORD& moved) override;
    void Cancel() override;
    std::optional<int> LatencyTimerMs() override;
    // Why the last Read or Write failed for the device's fault: the system's text for its
    // errno, or "the device hung up" (the adapter unplugged, a pseudo-terminal's far end gone);
    // taken once.
    std::string TakeFailure() override;

    // True when line errors come from PARMRK marks instead of the driver's counters.
    bool UsesParmrk() const { return useParmrk_; }

  private:
    using Clock = std::chrono::steady_clock;
    enum class RtsToggle { Off, Kernel, ByHand, None };
    enum class Wait { Ready, TimedOut, Cancelled, Failed };
    struct Counters;

    TermiosDevice(int fd, int cancelFd);
    bool ApplyTermios(const DCB& dcb, bool setSpeed);
    void ApplyModemLines(const DCB& dcb);
    void ReadBack(DCB& dcb);
    bool Faulted();
    void LatchLineErrors(DWORD decoded);
    Wait WaitFor(short events, Clock::time_point deadline, short& revents);
    bool Pause(Clock::duration d);
    Wait Drain(Clock::time_point deadline, DWORD baud);
    Wait WaitShifterEmpty(Clock::time_point release, Clock::time_point deadline,
                          std::chrono::nanoseconds character);
    bool SetRts(bool on);
    void SetKernelRs485(bool on);

    const int fd_;
    const int cancelFd_;
    bool useParmrk_ = false;      // fixed at open
    bool lowLatencySet_ = false;  // open switched the driver's ASYNC_LOW_LATENCY on
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> abortOnError_{false};
    std::atomic<bool> parityChecked_{false};

    std::mutex stateMutex_;  // dcb_, timeouts_, toggle_, kernelRs485_, recorded values
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    RtsToggle toggle_ = RtsToggle::Off;
    bool kernelRs485_ = false;  // we switched the driver's RS-485 mode on
    DWORD inQueue_ = 0, outQueue_ = 0, mask_ = 0;

    std::mutex errorMutex_;  // latched_ and the counter baseline
    DWORD latched_ = 0;
    std::unique_ptr<Counters> counters_;  // null when the driver has no TIOCGICOUNT

    // A failed Read's or Write's reason, until taken (any thread, under failureMutex_).
    void NoteFailure(int code);
    std::mutex failureMutex_;
    std::string failure_;
    std::mutex readMutex_;  // one reader at a time: the decoder keeps state between reads
    ParmrkDecoder decoder_;
    std::mutex writeMutex_;  // one writer at a time: RTS is raised around a whole write
};

// termios_speed_linux.cpp, kept apart because <asm/termbits.h> clashes with <termios.h>.
// Sets input and output speed to any rate (BOTHER); false when the driver refuses.
bool SetLineSpeed(int fd, std::uint32_t baud);
// The output speed the driver holds, 0 when it cannot be read.
std::uint32_t LineSpeed(int fd);

}  // namespace kovrin
