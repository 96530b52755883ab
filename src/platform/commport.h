// The serial port service under the Windows names that the link calls.
//
// These are our own names, in namespace kovrin on every system, so that the Windows
// backend can call the system's calls of the same names (::CreateFileW, ::ReadFile, ...)
// underneath.  A handle points to a PortDevice (portdevice.h); CreateFileA finds the device
// through the registry of name prefixes (devices.h): the system's serial devices
// (devices_posix.cpp, commport_win32.cpp), and for tests the in-memory line.
//
// All I/O is synchronous.  Time-outs use std::chrono::steady_clock.
//
// Thread safety: one handle may be used by two threads at once, one reading and one
// writing (the receiver and the transmitter); ClearCommError may be called from either.
// PortCancel may be called from any thread.  CloseHandle must not race any other call on
// the same handle: the port object stops both line threads before it closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kovrin {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = int;
using HANDLE = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// CreateFileA arguments that the port object passes.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD OPEN_EXISTING = 3;

// Parity values of the device-control record.
inline constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

// DTR and RTS control modes.
inline constexpr DWORD DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                       RTS_CONTROL_TOGGLE = 3;

// Line error flags reported by ClearCommError.
inline constexpr DWORD CE_RXOVER = 0x0001;    // input buffer overflow
inline constexpr DWORD CE_OVERRUN = 0x0002;   // character overrun
inline constexpr DWORD CE_RXPARITY = 0x0004;  // parity error
inline constexpr DWORD CE_FRAME = 0x0008;     // framing error
inline constexpr DWORD CE_BREAK = 0x0010;     // break condition (counts as unspecified)

// Event mask bits.
inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD EV_TXEMPTY = 0x0004;

// Device-control record: the line settings.  The port object reads it, changes the
// fields it owns and writes it back, so fields it does not set keep the driver's values.
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;         // bits per second, any value
    bool fBinary = false;       // binary mode (always on here)
    bool fParity = false;       // parity checking on
    bool fOutxCtsFlow = false;  // output waits for CTS
    bool fOutxDsrFlow = false;  // output waits for DSR
    DWORD fDtrControl = 0;      // DTR_CONTROL_*
    bool fDsrSensitivity = false;
    bool fTXContinueOnXoff = false;
    bool fOutX = false;          // XON/XOFF on output
    bool fInX = false;           // XON/XOFF on input
    bool fErrorChar = false;     // replace bytes with parity errors
    bool fNull = false;          // strip NUL bytes
    DWORD fRtsControl = 0;       // RTS_CONTROL_*
    bool fAbortOnError = false;  // after an error, reads and writes fail until ClearCommError
    WORD wReserved = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

// Time-out record, in milliseconds.  With interval and multipliers 0, a read or write of
// n bytes returns after at most the constant with the bytes moved so far.  A constant of
// 0 with everything else 0 means: wait without limit.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

struct COMSTAT {
    DWORD cbInQue = 0;   // bytes received and not yet read
    DWORD cbOutQue = 0;  // bytes written and not yet sent
};

// Opens a port by name through the device registry (devices.h): "COMn" on every system, a
// device path beginning with "/" on POSIX systems, a remote port "rfc2217://HOST:PORT" or
// "socket://HOST:PORT" (netdevice.h) on every system.  Exclusive: a port that is already open,
// busy or missing, and a name that no registered prefix takes, give INVALID_HANDLE_VALUE.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD creation,
                   DWORD flags, HANDLE templateFile);
BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue);
BOOL GetCommState(HANDLE h, DCB* dcb);
// Applies the record.  Settings a device cannot take (modem lines on a pseudo-terminal)
// are skipped without failing; a speed the driver refuses fails the call.  GetCommState
// afterwards gives the speed the driver really took.
BOOL SetCommState(HANDLE h, DCB* dcb);
BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE h, DWORD mask);
// Returns and clears the line error flags latched since the last call.
BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat);
// Blocking read of up to n bytes within the read time-out.  Returns TRUE with *moved < n
// when the time-out passed; FALSE when an error is latched (abort-on-error), the device
// hung up or the handle was cancelled.  EINTR is retried inside.
BOOL ReadFile(HANDLE h, void* buffer, DWORD n, DWORD* moved, void* overlapped);
// Blocking write of n bytes within the write time-out; *moved tells how many went out.
// A short count means the time-out passed (for example CTS held low).
BOOL WriteFile(HANDLE h, const void* buffer, DWORD n, DWORD* moved, void* overlapped);
BOOL CloseHandle(HANDLE h);
void Sleep(DWORD milliseconds);

// Wakes every thread blocked in ReadFile or WriteFile on the handle; from then on they fail
// at once, until the handle is closed.  Used to stop the line threads whatever the time-out.
BOOL PortCancel(HANDLE h);

// How long the port's USB adapter holds received bytes before it passes a part-filled
// packet to the host, in ms, as its driver tells it after the open (which asks for low
// latency where the driver takes that); none for ports without such a timer or a driver
// that does not tell.
std::optional<int> GetLatencyTimer(HANDLE h);
// Why the latest ReadFile or WriteFile on the handle failed, in the system's words
// (FormatMessage's text, code page 1250), and forgets it; empty when no call has failed for
// a fault of the device since the last take.  A call cancelled by PortCancel or stopped by a
// latched line error (abort-on-error) notes nothing: the line threads report those.
// Any thread; the reason is kept per handle.
// Termios devices note a failed read only (the device hung up: an adapter unplugged, a
// pseudo-terminal's far end gone).  A SetCommState that a remote port's server refused leaves its
// reason here too.
std::string TakePortFailure(HANDLE h);
// What the device tells about the line's far end after SetCommState (a remote port's server
// answers: the speed, framing and flow control it set); empty for local devices.
std::string GetPortNote(HANDLE h);
// How much later than over a local line a reply can arrive: a remote port's network round
// trip as measured on its connection; zero for local devices.
std::chrono::microseconds GetPortDelay(HANDLE h);

}  // namespace kovrin
