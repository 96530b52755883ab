// The pseudo-terminal pair and the raw lines over it: the test serves the master as the
// simulated station does and plays the loader on the slave's path.
#include "platform/ptypair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "platform/rawline.h"
#include "support/wait.h"

namespace kovrin {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using test::FailureOf;

constexpr auto kDeadline = 20s;  // generous bound for anything the test waits on

// Every byte value, then those a cooked tty would eat, change or echo, once more in a row.
Bytes AllByteValues() {
    Bytes b(256);
    std::iota(b.begin(), b.end(), 0);
    b.insert(b.end(), {0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFF, 0xFF, 0x03, 0x1A, 0x7F, 0xFF});
    return b;
}

// What the line delivers until count bytes have come or the deadline passed.
Bytes ReadCount(RawLine& line, std::size_t count) {
    Bytes got;
    const auto until = Clock::now() + kDeadline;
    while (got.size() < count && Clock::now() < until) {
        std::uint8_t buf[512];
        const std::size_t n = line.Read(buf, 100ms);
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// The loader's side, opened by path without any termios call of its own: whatever the pair
// did not make raw shows.
class PlainSlave {
  public:
    explicit PlainSlave(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~PlainSlave() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    bool Send(const Bytes& bytes) {
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    Bytes Receive(std::size_t count) {
        Bytes got;
        const auto until = Clock::now() + kDeadline;
        while (got.size() < count && Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

  private:
    int fd_;
};

TEST(PtyPair, RawBytesCrossBothWaysAcrossTheLoaderReopening) {
    PtyPair pair;
    auto master = pair.TakeMaster();
    const Bytes bytes = AllByteValues();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "reopened");
        PlainSlave slave(pair.SlavePath());
        ASSERT_TRUE(slave.IsOpen());
        master->Write(bytes);
        EXPECT_EQ(slave.Receive(bytes.size()), bytes);
        ASSERT_TRUE(slave.Send(bytes));
        // Exactly what the loader sent: an echo of the master's bytes would come first.
        EXPECT_EQ(ReadCount(*master, bytes.size()), bytes);
    }
    // The loader has closed the slave; the pair's own slave keeps the master readable.
    std::uint8_t buf[1];
    EXPECT_EQ(master->Read(buf, 10ms), 0u);
}

TEST(PtyPair, SlaveSpeedIsTheOneItsUserSetLast) {
    PtyPair pair;
    for (int baud : {1200, 230400, 19200}) {
        auto user = OpenRawLine(pair.SlavePath(), baud);
        EXPECT_EQ(pair.SlaveSpeed(), static_cast<std::uint32_t>(baud));
    }
}

TEST(RawLine, OpenFailuresNameTheDeviceAndTheReason) {
    PtyPair pair;
    const std::string slave = pair.SlavePath();
    const struct {
        std::string path;
        std::optional<int> baud;
        std::string failure;
    } cases[] = {
        {"/nonexistent/tty", std::nullopt, "/nonexistent/tty: No such file or directory"},
        {"/dev/null", std::nullopt, "tcgetattr: Inappropriate ioctl for device"},
        {slave, 250000, slave + ": unsupported speed 250000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FailureOf([&] { OpenRawLine(c.path, c.baud); }), c.failure);
    }
}

}  // namespace
}  // namespace kovrin
