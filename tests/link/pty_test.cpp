// The port object through termios for real: a pseudo-terminal whose slave is the port and
// whose master plays the station.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "link/messages.h"
#include "link_test_util.h"

namespace kovrin {
namespace {

using namespace test;

// Runs Tucom over a real terminal device: otevri gets the slave's name, while the test reads and
// writes the master as the station would. Exchange is the common proof that a port works, sending
// a request out, a telegram back and then the single byte 0xE5. It needs the port open and channel
// 1 opened with source 100 and station 3, in either order. The tests differ in how the port was
// opened or closed around it.
class Pty : public testing::Test {
  protected:
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        slaveName_ = name;
    }

    // The port object goes first, so its line threads end while the pseudo-terminal still exists.
    // The descriptors are still -1 if openpty failed, and are then skipped.
    void TearDown() override {
        com.reset();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    // The station's side: up to count bytes, waiting at most the test's patience.
    Bytes StationReads(std::size_t count) {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            // Waits in slices of 100 ms so that the deadline is looked at again even when nothing
            // arrives.
            if (poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[512];
            // Asks for no more than is still missing, so bytes of a following telegram stay in the
            // device for the next call.
            const ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    void StationWrites(const Bytes& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void Exchange() {
        const Bytes request = {0x47, 0xF5, 'W', '7', '0', '0', '3', '\n'};
        Send(*com, 1, request);
        // The eight payload bytes need the form with a length, which adds eight bytes of framing,
        // so 16 bytes are awaited from the master.
        const Bytes telegram = Telegram(3, 100, request);
        EXPECT_EQ(StationReads(telegram.size()), telegram);

        const Bytes reply = {0x07, 0xF5, 'O', 'K', '*', '\n'};
        StationWrites(Telegram(100, 3, reply));
        // Waits up to 1000 polls of 10 ms, as the telegram passes through the device and a line
        // thread before it reaches the channel.
        const Payload p = Receive(*com, 1);
        EXPECT_EQ(p.polls, static_cast<int>(reply.size()));
        EXPECT_EQ(p.bytes, reply);

        StationWrites({0xE5});
        EXPECT_EQ(Receive(*com, 1).polls, -1);
    }

    std::unique_ptr<Tucom> com = std::make_unique<Tucom>();
    int master_ = -1;
    // Kept open for the whole test, so the master does not see a hang-up when the port object
    // closes its own descriptor.
    int slave_ = -1;
    std::string slaveName_;
};

TEST_F(Pty, RequestOutAndReplyBack) {
    com->otevri(slaveName_, 9600, false, 200, 0);
    com->otevrikanal(1, 100, 3);
    Exchange();
}

// The channel is opened before the port and has to survive both openings. The second changes speed
// and parity and must first release the device that the port itself holds.
TEST_F(Pty, ReopenWhileOpenAndExchangeAgain) {
    com->otevrikanal(1, 100, 3);
    com->otevri(slaveName_, 9600, false, 200, 2);
    com->otevri(slaveName_, 115200, false, 200, 1);
    EXPECT_EQ(com->lineSettings().BaudRate, 115200u);
    Exchange();
}

TEST_F(Pty, ClosesPromptlyWithAnUnboundedTimeOut) {
    // A time-out of 0 leaves reads without a limit, so zavri cannot count on a pending read ending
    // by itself.
    com->otevri(slaveName_, 9600, false, 0, 0);
    com->otevrikanal(1, 100, 3);
    Exchange();
    EXPECT_TRUE(ClosesPromptly(*com));
    EXPECT_FALSE(com->IsOpen());
}

TEST_F(Pty, RefusedSettingsLeaveThePortClosedAndFree) {
    com->otevrikanal(1, 100, 3);
    // Leaves an error waiting, to show that even a refused opening clears the slot.
    com->ReportLineError(msg::kFrameError);
    // No parity value above 4 exists, so the driver refuses the record.
    EXPECT_EQ(FailureOf([&] { com->otevri(slaveName_, 9600, false, 200, 5); }),
              Text(msg::kCannotSetParams));
    EXPECT_FALSE(com->IsOpen());
    EXPECT_FALSE(com->HasLineThreads());
    EXPECT_EQ(com->lastError(), nullptr);
    EXPECT_TRUE(com->channel(1).IsOpen());
    // The device was closed, so its exclusive lock is free again.
    com->otevri(slaveName_, 9600, false, 200, 0);
    Exchange();
}

}  // namespace
}  // namespace kovrin
