// A TCP connection for a remote serial port (netdevice.h): connect with a time limit, send
// and receive against steady_clock deadlines, cancel from any thread.  One file per system
// (netsocket_posix.cpp, netsocket_win32.cpp with Winsock).
//
// Nagle's delay is off (TCP_NODELAY): a telegram of a few bytes goes out at once instead of
// waiting for the acknowledgement of the one before.  Keep-alive probes are on, so that a
// connection whose far end vanished without a word fails at last even on a quiet line.
//
// Thread safety: one thread may send while another receives; Cancel may be called from any
// thread; the destructor must not race any other call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kovrin {

class NetSocket {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Status {
        Done,       // everything sent, or something received
        TimedOut,   // the deadline passed first (a partial send counts what went)
        Cancelled,  // Cancel was called: from then on every call ends so at once
        Closed,     // the far end closed the connection
        Failed,     // the system failed the call: Reason() tells why
    };

    // Connects to host (a name or an address) and port (a number) within `limit`; nullptr
    // when it cannot, with the system's reason in `reason` (UTF-8 on POSIX systems, code
    // page 1250 on Windows, as the port failures are).
    static std::unique_ptr<NetSocket> Connect(const std::string& host, const std::string& port,
                                              std::chrono::milliseconds limit, std::string& reason);
    ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Sends n bytes, waiting for room until the deadline; `sent` tells how many went.
    Status Send(const std::uint8_t* bytes, std::size_t n, std::size_t& sent,
                Clock::time_point deadline);
    // Receives what has arrived, up to n bytes, waiting for the first one until the
    // deadline (Clock::time_point::max(): no limit).
    Status Receive(std::uint8_t* out, std::size_t n, std::size_t& got, Clock::time_point deadline);
    void Cancel();
    // The system's reason for the latest Failed call.
    std::string Reason() const;
    // How long the connection took to set up: one round trip to the far end and back.
    std::chrono::microseconds ConnectTime() const { return connectTime_; }

  private:
    struct Impl;
    explicit NetSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::chrono::microseconds connectTime_{0};
};

}  // namespace kovrin
