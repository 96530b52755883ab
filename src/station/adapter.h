// The host's USB serial adapter as the station's replies meet it: the adapter holds the
// bytes it receives from the line and passes them to the host in packets, a packet when
// 62 bytes are waiting (a full 64-byte USB packet less its two status bytes) or when its
// latency timer runs out, the timer started by the first byte held.  The host therefore
// has a short reply only a timer's length after its first byte came off the line.
//
// AdapterHold wraps the station's end of the line: Write holds the bytes, Read passes
// straight through (requests towards the station are not held).  A thread of its own
// releases the held bytes when the timer runs out.
//
// Thread contract: as Transport, one thread (the server's) reads and writes; the inner
// line must take a write from the timer thread while that thread reads (a descriptor, a
// COM handle and the in-memory line do).  A write that fails on the timer thread is
// thrown by the next Read or Write.  The destructor releases what is still held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "station/transport.h"

namespace kovrin::station {

class AdapterHold final : public Transport {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kPacket = 62;

    AdapterHold(std::unique_ptr<Transport> line, std::chrono::milliseconds timer);
    ~AdapterHold() override;

    AdapterHold(const AdapterHold&) = delete;
    AdapterHold& operator=(const AdapterHold&) = delete;

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override;
    void Write(std::span<const std::uint8_t> bytes) override;

  private:
    void Run();
    void Release(std::unique_lock<std::mutex>& lock);  // writes held_ to the line
    void Rethrow();                                    // a failure of the timer thread

    const std::unique_ptr<Transport> line_;
    const std::chrono::milliseconds timer_;
    std::mutex mutex_;  // held_, due_, stop_, failure_, and every write to line_
    std::condition_variable changed_;
    std::vector<std::uint8_t> held_;
    std::optional<Clock::time_point> due_;  // the timer, while bytes are held
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace kovrin::station
