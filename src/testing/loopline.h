// The in-memory test line: a serial line without hardware.
//
// A test (or the in-process simulated station) creates a LoopLine under a name and holds
// its far end; the port object opens the near end with CreateFileA("loop:NAME") like any
// port.  The first Create registers "loop:" in the device registry (platform/devices.h);
// only tests, benchmarks and fuzz targets link this library.  Bytes flow both ways; the far end can
// inject line errors, make writes fail or come out short, stall CTS, and hang the line up.
//
// The near end behaves like a port of the serial port service: the read time-out bounds
// ReadFile, the write time-out bounds a stalled WriteFile, an error latched with
// abort-on-error makes reads and writes fail until ClearCommError, and PortCancel wakes
// blocked calls.
//
// Thread safety: every member may be called from any thread.  All waits use
// std::chrono::steady_clock and are bounded by their time-out argument.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/commport.h"

namespace kovrin {

class LoopLine {
  public:
    enum class WriteMode {
        Normal,    // every write moves all its bytes
        Fail,      // WriteFile returns FALSE and moves nothing
        Short,     // WriteFile moves half the bytes (rounded down) and returns TRUE
        StallCts,  // CTS held low: WriteFile moves nothing until the write time-out, then TRUE
    };

    // Registers the line under "loop:" + name.  The name must be free.
    static std::shared_ptr<LoopLine> Create(const std::string& name);
    ~LoopLine();  // unregisters; an open near end fails its calls from then on

    LoopLine(const LoopLine&) = delete;
    LoopLine& operator=(const LoopLine&) = delete;

    const std::string& Name() const;  // "loop:" + name, for CreateFileA
    bool IsOpen() const;              // the near end is open

    // Far end -> near end.  errorsAfter (CE_* flags) are latched when the near end has
    // read the last of these bytes.
    void Send(std::span<const std::uint8_t> bytes, DWORD errorsAfter = 0);
    void Send(std::initializer_list<std::uint8_t> bytes, DWORD errorsAfter = 0);
    // Latches CE_* flags now, as the line would after a faulty character.
    void InjectErrors(DWORD flags);

    // Near end -> far end.  Waits up to timeout for at least one byte, then returns every
    // byte available (empty on time-out).
    std::vector<std::uint8_t> Receive(std::chrono::milliseconds timeout);
    // Waits up to timeout until at least count bytes have arrived and returns exactly count
    // bytes (fewer on time-out).
    std::vector<std::uint8_t> ReceiveExactly(std::size_t count, std::chrono::milliseconds timeout);
    // Bytes written by the near end and not yet received.
    std::size_t Pending() const;

    // Port set-up calls that the far end can make fail, once each.
    enum class Call { Setup, GetState, SetState, SetTimeouts, SetMask };
    // The near end's next such call returns FALSE (as a driver refusing it would).
    void FailNext(Call call);

    void SetWriteMode(WriteMode mode);
    int WriteCalls() const;  // WriteFile calls so far

    // The latency timer that the near end's driver reports (GetLatencyTimer); none at first.
    void SetLatencyTimer(std::optional<int> ms);

    // The line is gone (an unplugged adapter): near-end reads and writes fail, each with
    // kHangUpReason as the system's reason (TakePortFailure).
    void HangUp();
    static constexpr const char* kHangUpReason = "The device is not connected.";

    // Settings last applied by the near end.
    DCB State() const;
    COMMTIMEOUTS Timeouts() const;

    struct Impl;

  private:
    explicit LoopLine(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace kovrin
