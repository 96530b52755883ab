// The simulated USB adapter's hold: which bytes reach the host together.  The grouping is
// asserted, never the time (bench/run measures what the timer costs).
#include "station/adapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/exception.h"

namespace kovrin::station {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The host's side: every write the adapter makes, as one packet.
struct Host {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> packets;
    bool fail = false;
    int failed = 0;  // writes refused

    // Waits (bounded) until count packets have come.
    std::vector<Bytes> Await(std::size_t count) {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 10s, [&] { return packets.size() >= count; });
        return packets;
    }
    std::vector<Bytes> Now() {
        std::lock_guard lock(mutex);
        return packets;
    }
};

class HostLine : public Transport {
  public:
    explicit HostLine(Host& host) : host_(host) {}
    std::size_t Read(std::span<std::uint8_t>, std::chrono::milliseconds) override { return 0; }
    void Write(std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(host_.mutex);
        if (host_.fail) {
            ++host_.failed;
            host_.arrived.notify_all();
            throw Exception("line gone");
        }
        host_.packets.emplace_back(bytes.begin(), bytes.end());
        host_.arrived.notify_all();
    }

  private:
    Host& host_;
};

Bytes Series(std::size_t n, std::uint8_t first = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

TEST(AdapterHold, ShortRepliesWaitForTheTimerAndComeAsOnePacket) {
    Host host;
    AdapterHold adapter(std::make_unique<HostLine>(host), 20ms);
    // A reply written byte by byte, as the paced station writes it.
    for (std::uint8_t b : Series(12)) adapter.Write(Bytes{b});
    EXPECT_EQ(host.Await(1), std::vector<Bytes>{Series(12)});
    // The next reply starts a timer of its own.
    adapter.Write(Series(5, 100));
    EXPECT_EQ(host.Await(2), (std::vector<Bytes>{Series(12), Series(5, 100)}));
}

TEST(AdapterHold, SixtyTwoWaitingBytesGoAtOnceTheRestWithTheTimer) {
    Host host;
    {
        // A timer that never runs out within the test: only a full packet passes.
        AdapterHold adapter(std::make_unique<HostLine>(host), 3600s);
        const Bytes reply = Series(150);
        adapter.Write(Bytes(reply.begin(), reply.begin() + 40));
        EXPECT_TRUE(host.Now().empty());
        adapter.Write(Bytes(reply.begin() + 40, reply.end()));
        EXPECT_EQ(host.Now(), (std::vector<Bytes>{Bytes(reply.begin(), reply.begin() + 62),
                                                  Bytes(reply.begin() + 62, reply.begin() + 124)}));
    }
    // Closing the adapter hands over the 26 bytes still held.
    ASSERT_EQ(host.Now().size(), 3u);
    EXPECT_EQ(host.Now()[2], Series(26, 124));
}

TEST(AdapterHold, AWriteThatFailsOnTheTimerThreadIsThrownByTheNextCall) {
    Host host;
    AdapterHold adapter(std::make_unique<HostLine>(host), 1ms);
    {
        std::lock_guard lock(host.mutex);
        host.fail = true;
    }
    adapter.Write(Series(3));
    {
        // The timer thread's write is refused while it holds the adapter's lock, so the
        // failure is stored by the time the next call can take that lock.
        std::unique_lock lock(host.mutex);
        ASSERT_TRUE(host.arrived.wait_for(lock, 10s, [&] { return host.failed > 0; }));
    }
    std::uint8_t buffer[4];
    EXPECT_THROW(adapter.Read(buffer, 0ms), Exception);
    EXPECT_NO_THROW(adapter.Read(buffer, 0ms));  // once
}

}  // namespace
}  // namespace kovrin::station
