// The system's serial devices on Windows: COM ports through the system's own serial calls.
//
// Port names: "COMn" (COM1 to COM256, any case) opens \\.\COMn; a name beginning with
// "\\.\" opens that device as given (for drivers whose ports are not called COMn).  A
// failed CreateFileW notes GetLastError's reason (openfailure.h); a name that is neither
// opens nothing and notes nothing.
//
// Mapping of the calls:
//   open        CreateFileW, read and write, no sharing (Windows gives the port to one
//               handle only), FILE_FLAG_OVERLAPPED: Windows serializes synchronous calls
//               on one handle, so a receiver blocked in ReadFile would hold the
//               transmitter's WriteFile for a whole read time-out; and only overlapped
//               calls can be cancelled.
//   SetState    the record as given.  RTS toggle: RTS_CONTROL_TOGGLE where the driver takes
//               it; else RTS off and raised by EscapeCommFunction around each write,
//               dropped once the last character has left the line (rtsrelease.h: the
//               write's start plus its characters, or EV_TXEMPTY plus one character,
//               whichever is later), the wait for EV_TXEMPTY bounded by the write
//               time-out; where the device has no modem lines (EscapeCommFunction fails)
//               nothing.  A record whose modem-line settings the driver refuses is
//               applied without them, keeping the driver's.
//   Read/Write  one overlapped call, waited for together with the cancel event.  The
//               driver's time-outs (SetCommTimeouts) bound it; a read that times out may
//               complete with ERROR_TIMEOUT and 0 bytes (Wine does): a short count, not a
//               failure.  Abort-on-error fails the call until ClearCommError.  Any other
//               failure keeps GetLastError's text for TakePortFailure.
//   ClearError  ClearCommError's CE_* bits, which have the values of commport.h (with any
//               that the write's drain took while polling the output queue).
//   Cancel      a manual-reset event in every wait and CancelIoEx on the handle; a call
//               always waits for its transfer to end before its buffer and OVERLAPPED go.
//
// Our names live in namespace kovrin; the system's are called with "::".  <windows.h> comes
// after our headers, so its macros (CE_RXOVER, NOPARITY, ...) do not touch our
// declarations; in this file they stand for the same values.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/devices.h"
#include "platform/netdevice.h"
#include "platform/openfailure.h"
#include "platform/portdevice.h"
#include "platform/ports.h"
#include "platform/rtsrelease.h"
#include "platform/win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

namespace {

// Closes a handle of the system when it goes.
struct SystemHandle {
    ::HANDLE h = nullptr;
    SystemHandle() = default;
    explicit SystemHandle(::HANDLE handle) : h(handle) {}
    SystemHandle(const SystemHandle&) = delete;
    SystemHandle& operator=(const SystemHandle&) = delete;
    ~SystemHandle() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    bool Valid() const { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};

enum class RtsToggle { Off, Driver, ByHand, None };

// The path of a port name, or empty when the name is not one of ours.
std::wstring DevicePath(std::string_view name) {
    if (name.starts_with("\\\\.\\")) return Cp1250ToWide(name);
    const std::optional<unsigned> n = ComPortNumber(name);
    if (!n) return {};
    return L"\\\\.\\COM" + std::to_wstring(*n);
}

class Win32Port final : public PortDevice {
  public:
    static std::unique_ptr<PortDevice> Open(const std::string& name) {
        const std::wstring path = DevicePath(name);
        if (path.empty()) return nullptr;
        ::HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Taken at once, before any other call can change the last error.
            const ::DWORD error = ::GetLastError();
            NoteOpenFailure(OpenFailureFromSystem(name, static_cast<int>(error)));
            return nullptr;
        }
        return std::unique_ptr<PortDevice>(new Win32Port(h, name));
    }

    bool Setup(DWORD inQueue, DWORD outQueue) override {
        return ::SetupComm(port_.h, inQueue, outQueue) != FALSE;
    }

    bool GetState(DCB& dcb) override {
        ::DCB sys{};
        sys.DCBlength = sizeof sys;
        if (!::GetCommState(port_.h, &sys)) return false;
        FromSystem(sys, dcb);
        std::lock_guard lock(stateMutex_);
        // RTS toggled by hand reads back as the toggle that was asked for.
        if (toggle_ == RtsToggle::ByHand || toggle_ == RtsToggle::None)
            dcb.fRtsControl = RTS_CONTROL_TOGGLE;
        return true;
    }

    bool SetState(const DCB& dcb) override {
        ::DCB sys{};
        sys.DCBlength = sizeof sys;
        if (!::GetCommState(port_.h, &sys)) return false;
        const ::DCB driver = sys;
        ToSystem(dcb, sys);
        RtsToggle toggle = RtsToggle::Off;
        bool ok = ::SetCommState(port_.h, &sys) != FALSE;
        if (ok && dcb.fRtsControl == RTS_CONTROL_TOGGLE) toggle = RtsToggle::Driver;
        if (!ok && dcb.fRtsControl == RTS_CONTROL_TOGGLE) {
            // The driver has no toggle: RTS off, raised by hand around each write.
            sys.fRtsControl = RTS_CONTROL_DISABLE;
            ok = ::SetCommState(port_.h, &sys) != FALSE;
            toggle = RtsToggle::ByHand;
        }
        if (!ok) {
            // Modem-line settings the device cannot take keep the driver's values.
            sys.fOutxCtsFlow = driver.fOutxCtsFlow;
            sys.fOutxDsrFlow = driver.fOutxDsrFlow;
            sys.fRtsControl = driver.fRtsControl;
            sys.fDtrControl = driver.fDtrControl;
            sys.fDsrSensitivity = driver.fDsrSensitivity;
            ok = ::SetCommState(port_.h, &sys) != FALSE;
            if (dcb.fRtsControl == RTS_CONTROL_TOGGLE) toggle = RtsToggle::ByHand;
        }
        if (!ok) return false;
        // A device without modem lines (a virtual port, Wine's pseudo-terminal) refuses
        // EscapeCommFunction: then RTS is not keyed at all.
        if (toggle == RtsToggle::ByHand && !::EscapeCommFunction(port_.h, CLRRTS))
            toggle = RtsToggle::None;
        DCB taken;
        FromSystem(sys, taken);
        std::lock_guard lock(stateMutex_);
        toggle_ = toggle;
        characterTime_ = CharacterTime(taken);
        return true;
    }

    bool SetTimeouts(const COMMTIMEOUTS& t) override {
        ::COMMTIMEOUTS sys{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                           t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                           t.WriteTotalTimeoutConstant};
        if (!::SetCommTimeouts(port_.h, &sys)) return false;
        std::lock_guard lock(stateMutex_);
        timeouts_ = t;
        return true;
    }

    bool SetMask(DWORD mask) override { return ::SetCommMask(port_.h, mask) != FALSE; }

    bool ClearError(DWORD& errors, COMSTAT* stat) override {
        ::DWORD flags = 0;
        ::COMSTAT sys{};
        if (!::ClearCommError(port_.h, &flags, &sys)) return false;
        errors = static_cast<DWORD>(flags) | drainErrors_.exchange(0);
        if (stat) {
            stat->cbInQue = static_cast<DWORD>(sys.cbInQue);
            stat->cbOutQue = static_cast<DWORD>(sys.cbOutQue);
        }
        return true;
    }

    bool Read(void* buffer, DWORD n, DWORD& moved) override {
        std::lock_guard lock(readMutex_);
        return Transfer(readEvent_.h, moved, [&](::OVERLAPPED* ov) {
            return ::ReadFile(port_.h, buffer, n, nullptr, ov);
        });
    }

    bool Write(const void* buffer, DWORD n, DWORD& moved) override {
        std::lock_guard lock(writeMutex_);
        RtsToggle toggle;
        COMMTIMEOUTS timeouts;
        {
            std::lock_guard state(stateMutex_);
            toggle = toggle_;
            timeouts = timeouts_;
        }
        const bool byHand = toggle == RtsToggle::ByHand && n > 0;
        if (byHand) ::EscapeCommFunction(port_.h, SETRTS);
        const SteadyTime start = std::chrono::steady_clock::now();
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(timeouts.WriteTotalTimeoutMultiplier * n +
                                                        timeouts.WriteTotalTimeoutConstant);
        const bool ok = Transfer(writeEvent_.h, moved, [&](::OVERLAPPED* ov) {
            return ::WriteFile(port_.h, buffer, n, nullptr, ov);
        });
        if (byHand) ReleaseRts(start, moved, deadline);
        return ok;
    }

    std::string TakeFailure() override {
        std::lock_guard lock(failureMutex_);
        return std::exchange(failure_, std::string());
    }

    void Cancel() override {
        ::SetEvent(cancelEvent_.h);
        ::CancelIoEx(port_.h, nullptr);
    }

    // The driver's "LatencyTimer" as the port list finds it (FTDI's driver keeps it among
    // the port device's parameters).
    std::optional<int> LatencyTimerMs() override {
        std::string_view name = name_;
        if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
        const std::optional<unsigned> n = ComPortNumber(name);
        if (!n) return std::nullopt;
        for (const PortInfo& port : ListPorts())
            if (ComPortNumber(port.device) == n) return port.latencyTimerMs;
        return std::nullopt;
    }

  private:
    Win32Port(::HANDLE h, const std::string& name)
        : name_(name),
          port_(h),
          cancelEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          readEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          writeEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          eventEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    bool Cancelled() const { return ::WaitForSingleObject(cancelEvent_.h, 0) == WAIT_OBJECT_0; }

    // Starts one overlapped call and waits for it or for the cancel event.  The call has
    // always ended (completed or cancelled) when this returns.
    template <class Start>
    bool Transfer(::HANDLE event, DWORD& moved, Start start) {
        moved = 0;
        if (!cancelEvent_.Valid() || !event || Cancelled()) return false;
        ::OVERLAPPED ov{};
        ov.hEvent = event;
        ::ResetEvent(event);
        if (!start(&ov)) {
            const ::DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                NoteFailure(error);
                return false;
            }
        }
        const ::HANDLE waits[2] = {event, cancelEvent_.h};
        if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            ::CancelIoEx(port_.h, &ov);
        ::DWORD count = 0;
        const bool done = ::GetOverlappedResult(port_.h, &ov, &count, TRUE) != FALSE;
        const ::DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
        moved = static_cast<DWORD>(count);
        if (Cancelled()) return false;
        // A time-out is a short count (Wine reports it as an error), not a failure.
        if (done || error == ERROR_TIMEOUT) return true;
        NoteFailure(error);
        return false;
    }

    // Keeps the system's reason for a failed read or write.  ERROR_OPERATION_ABORTED is a
    // latched line error (abort-on-error) or a cancel, which the callers report themselves.
    void NoteFailure(::DWORD error) {
        if (error == ERROR_OPERATION_ABORTED || error == ERROR_SUCCESS) return;
        std::string text = SystemMessage(error);
        std::lock_guard lock(failureMutex_);
        failure_ = std::move(text);
    }

    // Drops RTS keyed by hand once the last character of a write begun at `start` has left
    // the line (rtsrelease.h).  A cancel drops it at once.
    void ReleaseRts(SteadyTime start, DWORD moved, SteadyTime deadline) {
        std::chrono::nanoseconds character;
        {
            std::lock_guard lock(stateMutex_);
            character = characterTime_;
        }
        const std::optional<SteadyTime> empty = WaitOutputEmpty(deadline);
        const SteadyTime release = RtsReleaseTime(start, moved, character, empty);
        for (;;) {
            const auto left = release - std::chrono::steady_clock::now();
            if (left <= SteadyTime::duration::zero() || Cancelled()) break;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            ::WaitForSingleObject(cancelEvent_.h, static_cast<::DWORD>(ms));
        }
        ::EscapeCommFunction(port_.h, CLRRTS);
    }

    // When the driver's output queue was seen empty (EV_TXEMPTY); nullopt when it was not by
    // the deadline, or the port was cancelled.  Waits on EV_TXEMPTY where the driver takes
    // WaitCommEvent, else polls the queue every millisecond.  An event left from an earlier
    // write ends a wait at once: the queue is looked at again after every event.
    std::optional<SteadyTime> WaitOutputEmpty(SteadyTime deadline) {
        for (;;) {
            ::DWORD errors = 0;
            ::COMSTAT stat{};
            if (!::ClearCommError(port_.h, &errors, &stat)) return std::nullopt;
            drainErrors_ |= static_cast<DWORD>(errors);  // kept for the next ClearError
            const SteadyTime now = std::chrono::steady_clock::now();
            if (stat.cbOutQue == 0) return now;
            if (now >= deadline || Cancelled()) return std::nullopt;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            if (!WaitCommEventFor(static_cast<::DWORD>(ms)))
                ::WaitForSingleObject(cancelEvent_.h, 1);
        }
    }

    // One WaitCommEvent, for at most ms or until the cancel event; false when the driver
    // does not take it.  The wait has always ended when this returns.
    bool WaitCommEventFor(::DWORD ms) {
        if (!eventEvent_.Valid()) return false;
        ::OVERLAPPED ov{};
        ov.hEvent = eventEvent_.h;
        ::ResetEvent(eventEvent_.h);
        ::DWORD mask = 0;
        if (!::WaitCommEvent(port_.h, &mask, &ov) && ::GetLastError() != ERROR_IO_PENDING)
            return false;
        const ::HANDLE waits[2] = {eventEvent_.h, cancelEvent_.h};
        if (::WaitForMultipleObjects(2, waits, FALSE, ms) != WAIT_OBJECT_0)
            ::CancelIoEx(port_.h, &ov);
        ::DWORD unused = 0;
        ::GetOverlappedResult(port_.h, &ov, &unused, TRUE);
        return true;
    }

    static void FromSystem(const ::DCB& s, DCB& d) {
        d.BaudRate = s.BaudRate;
        d.fBinary = s.fBinary;
        d.fParity = s.fParity;
        d.fOutxCtsFlow = s.fOutxCtsFlow;
        d.fOutxDsrFlow = s.fOutxDsrFlow;
        d.fDtrControl = s.fDtrControl;
        d.fDsrSensitivity = s.fDsrSensitivity;
        d.fTXContinueOnXoff = s.fTXContinueOnXoff;
        d.fOutX = s.fOutX;
        d.fInX = s.fInX;
        d.fErrorChar = s.fErrorChar;
        d.fNull = s.fNull;
        d.fRtsControl = s.fRtsControl;
        d.fAbortOnError = s.fAbortOnError;
        d.wReserved = s.wReserved;
        d.XonLim = s.XonLim;
        d.XoffLim = s.XoffLim;
        d.ByteSize = s.ByteSize;
        d.Parity = s.Parity;
        d.StopBits = s.StopBits;
        d.XonChar = s.XonChar;
        d.XoffChar = s.XoffChar;
        d.ErrorChar = s.ErrorChar;
        d.EofChar = s.EofChar;
        d.EvtChar = s.EvtChar;
    }

    static void ToSystem(const DCB& d, ::DCB& s) {
        s.BaudRate = d.BaudRate;
        s.fBinary = d.fBinary;
        s.fParity = d.fParity;
        s.fOutxCtsFlow = d.fOutxCtsFlow;
        s.fOutxDsrFlow = d.fOutxDsrFlow;
        s.fDtrControl = d.fDtrControl;
        s.fDsrSensitivity = d.fDsrSensitivity;
        s.fTXContinueOnXoff = d.fTXContinueOnXoff;
        s.fOutX = d.fOutX;
        s.fInX = d.fInX;
        s.fErrorChar = d.fErrorChar;
        s.fNull = d.fNull;
        s.fRtsControl = d.fRtsControl;
        s.fAbortOnError = d.fAbortOnError;
        s.wReserved = d.wReserved;
        s.XonLim = d.XonLim;
        s.XoffLim = d.XoffLim;
        s.ByteSize = d.ByteSize;
        s.Parity = d.Parity;
        s.StopBits = d.StopBits;
        s.XonChar = d.XonChar;
        s.XoffChar = d.XoffChar;
        s.ErrorChar = d.ErrorChar;
        s.EofChar = d.EofChar;
        s.EvtChar = d.EvtChar;
    }

    const std::string name_;  // as opened: "COM3", "\\\\.\\COM12"
    SystemHandle port_;
    SystemHandle cancelEvent_;
    SystemHandle readEvent_;   // the reader's OVERLAPPED event
    SystemHandle writeEvent_;  // the writer's
    SystemHandle eventEvent_;  // WaitCommEvent's, used by the writer only

    std::mutex stateMutex_;  // toggle_, characterTime_, timeouts_
    RtsToggle toggle_ = RtsToggle::Off;
    std::chrono::nanoseconds characterTime_{0};
    COMMTIMEOUTS timeouts_{};

    std::mutex failureMutex_;  // failure_
    std::string failure_;      // the latest failed read's or write's reason, until taken

    // Line errors that DrainOutput's ClearCommError took: ClearError reports them.
    std::atomic<DWORD> drainErrors_{0};

    std::mutex readMutex_;   // one reader at a time: one OVERLAPPED event for reads
    std::mutex writeMutex_;  // one writer at a time: RTS is raised around a whole write
};

}  // namespace

void RegisterSystemDevices() {
    RegisterDevice("COM", Win32Port::Open);
    RegisterDevice("\\\\.\\", Win32Port::Open);
    RegisterNetworkDevices();
}

}  // namespace kovrin
