// The transmitter over the in-memory line: writing, retrying, suspending and stopping.
#include <gtest/gtest.h>

#include "link/messages.h"
#include "link/ucomr.h"
#include "link/ucomt.h"
#include "loop_fixture.h"

namespace kovrin {
namespace {

using namespace test;

// Checks how queued telegrams get onto an in-memory line: one write each, repeated after a
// failure, by a thread that sleeps when it has nothing to do. A test sets the line's write mode,
// queues payloads with Send, and then reads the wire, the colour and the stored error text.
// Channel 1 is opened with source 100 and station 3, so its payloads are expected as Telegram(3,
// 100, ...). The thread runs beside the test, so results are awaited with Eventually, NextError or
// Wire.
class Transmitter : public LoopFixture {
  protected:
    void SetUp() override {
        Open();
        com->otevrikanal(1, 100, 3);
    }

    // All three must hold together: a thread suspended while the queue still holds a telegram has
    // missed a wake-up and is not at rest.
    bool Asleep() {
        return TucomTestAccess::Transmitter(*com).Suspended() && com->txColour() == kGrey &&
               com->txQueue().Count() == 0;
    }

    // Waits for a line-error text to be stored, and takes it.
    std::string NextError() {
        // Taking the text clears the way for the next report, so two calls in a row need two
        // reports. If none comes in time the result is empty, and the caller's comparison fails.
        std::string text;
        Eventually([&] { return !(text = TakeError(*com)).empty(); });
        return text;
    }
};

TEST_F(Transmitter, OneTelegramGoesOutAndTheThreadSleepsAgain) {
    // The thread must be asleep before the send, so that the telegram has to wake it.
    ASSERT_TRUE(Eventually([&] { return Asleep(); }));
    Send(*com, 1, {0x49});
    EXPECT_EQ(Wire(6), Telegram(3, 100, {0x49}));
    EXPECT_TRUE(Eventually([&] { return Asleep(); }));
    EXPECT_EQ(com->channel(1).queued.load(), 0);
    EXPECT_EQ(line->WriteCalls(), 1);
    EXPECT_EQ(com->lastError(), nullptr);
}

// The three telegrams are 6, 10 and 255 bytes long; three write calls for the 271 bytes show that
// none is split or joined with another.
TEST_F(Transmitter, TelegramsGoOutInQueueOrderOneWriteEach) {
    const Bytes a = Telegram(3, 100, {0x01});
    const Bytes b = Telegram(3, 100, {0x02, 0x03});
    const Bytes c = Telegram(3, 100, Bytes(247, 0x04));
    Send(*com, 1, {0x01});
    Send(*com, 1, {0x02, 0x03});
    Send(*com, 1, Bytes(247, 0x04));
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(Wire(expected.size()), expected);
    EXPECT_TRUE(Eventually([&] { return Asleep(); }));
    EXPECT_EQ(line->WriteCalls(), 3);
}

TEST_F(Transmitter, WakeUpsAreNotLostUnderALoadOfSends) {
    // Every odesli races the thread's decision to sleep; a lost wake-up leaves a telegram
    // in the queue.
    constexpr int kCount = 500;
    for (int i = 0; i < kCount; ++i) {
        Send(*com, 1, {static_cast<std::uint8_t>(i)});
        // Every seventh send waits for the queue to drain, which brings the thread back to its
        // decision to sleep just as the next send comes; the sends between pile up. The result is
        // not checked, as this only sets the pace.
        if (i % 7 == 0) Eventually([&] { return com->txQueue().Count() == 0; });
    }
    EXPECT_EQ(Wire(6 * kCount).size(), 6u * kCount);
    EXPECT_TRUE(Eventually([&] { return Asleep(); }));
}

TEST_F(Transmitter, FailingWritesAreReportedRedAndRetriedUntilTheyGoThrough) {
    line->SetWriteMode(LoopLine::WriteMode::Fail);
    Send(*com, 1, {0x49});
    EXPECT_EQ(NextError(), Text(msg::kCannotSend));
    EXPECT_EQ(com->txColour(), kRed);
    EXPECT_EQ(NextError(), Text(msg::kCannotSend));  // again on the next attempt
    line->SetWriteMode(LoopLine::WriteMode::Normal);
    EXPECT_EQ(Wire(6), Telegram(3, 100, {0x49}));
    EXPECT_TRUE(Eventually([&] { return Asleep(); }));
    EXPECT_EQ(line->Pending(), 0u);  // written once, whole
}

TEST_F(Transmitter, ShortWritesAreReportedTealAndTheWholeTelegramIsWrittenAgain) {
    line->SetWriteMode(LoopLine::WriteMode::Short);
    const Bytes t = Telegram(3, 100, {0x47, 0xF5});
    Send(*com, 1, {0x47, 0xF5});
    EXPECT_EQ(NextError(), Text(msg::kSendError));
    EXPECT_EQ(com->txColour(), kTeal);
    line->SetWriteMode(LoopLine::WriteMode::Normal);
    ASSERT_TRUE(Eventually([&] { return Asleep(); }));
    const Bytes wire = line->Receive(kPatience);
    // Halves from each short attempt, then the whole telegram from its first byte.
    ASSERT_GE(wire.size(), t.size() + t.size() / 2);
    // The telegram has 10 bytes and a short write puts out 5. The last 10 on the wire must be the
    // whole telegram, which shows that a retry starts again at the first byte and does not carry
    // on from the sixth.
    EXPECT_EQ(Bytes(wire.end() - static_cast<long>(t.size()), wire.end()), t);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + static_cast<long>(t.size() / 2)),
              Bytes(t.begin(), t.begin() + static_cast<long>(t.size() / 2)));
}

TEST_F(Transmitter, StalledCtsIsReportedAfterEveryWriteTimeOut) {
    line->SetWriteMode(LoopLine::WriteMode::StallCts);
    Send(*com, 1, {0x49});
    // Each round takes the stored text, so three rounds need three separate time-outs, and with
    // them at least three write calls.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NextError(), Text(msg::kSendError)) << i;
    EXPECT_EQ(com->txColour(), kTeal);
    EXPECT_GE(line->WriteCalls(), 3);
    EXPECT_TRUE(ClosesPromptly(*com));
    EXPECT_EQ(line->Pending(), 0u);
    EXPECT_EQ(com->txColour(), kGrey);
}

TEST_F(Transmitter, ClosingAChannelSparesTheTelegramAlreadyHeld) {
    com->otevrikanal(2, 100, 4);
    line->SetWriteMode(LoopLine::WriteMode::StallCts);
    Send(*com, 1, {0x01});
    // Once a write has begun, the thread holds 01 and it is no longer in the queue. Closing
    // channel 1 then removes 02 and 04, which are still queued, and leaves 03, which belongs to
    // channel 2; the wire gets 01 and 03.
    ASSERT_TRUE(Eventually([&] { return line->WriteCalls() >= 1; }));
    Send(*com, 1, {0x02});
    Send(*com, 2, {0x03});
    Send(*com, 1, {0x04});
    com->zavrikanal(1);
    line->SetWriteMode(LoopLine::WriteMode::Normal);
    Bytes expected = Telegram(3, 100, {0x01});
    const Bytes other = Telegram(4, 100, {0x03});
    expected.insert(expected.end(), other.begin(), other.end());
    EXPECT_EQ(Wire(expected.size()), expected);
    EXPECT_TRUE(Eventually([&] { return Asleep(); }));
    EXPECT_EQ(line->Pending(), 0u);
}

TEST_F(Transmitter, LostHandleEndsTheThreadWithInvalidComHandle) {
    // Resume wakes only a thread that sleeps; one still on its way to sleep would never
    // look at the handle again.
    ASSERT_TRUE(Eventually([&] { return TucomTestAccess::Transmitter(*com).Suspended(); }));
    const HANDLE h = TucomTestAccess::Handle(*com).exchange(INVALID_HANDLE_VALUE);
    TucomTestAccess::Transmitter(*com).Resume();
    ASSERT_TRUE(Eventually([&] { return com->lastError() != nullptr; }));
    EXPECT_EQ(TakeError(*com), Text(msg::kInvalidHandle));
    // Both threads must have ended before the handle is put back, or one of them could find it
    // valid again and carry on.
    TucomTestAccess::Transmitter(*com).WaitFor();
    TucomTestAccess::Receiver(*com).WaitFor();
    EXPECT_EQ(com->txColour(), kGrey);
    TucomTestAccess::Handle(*com).store(h);  // so that zavri releases the port
    EXPECT_TRUE(ClosesPromptly(*com));
    EXPECT_FALSE(line->IsOpen());
}

TEST_F(Transmitter, HungUpLineFailsWritesWithoutHangingOrCrashing) {
    line->HangUp();
    Send(*com, 1, {0x49});
    EXPECT_EQ(NextError(), Text(msg::kCannotSend));
    EXPECT_EQ(com->txColour(), kRed);
    // The system's reason comes once, with the port's name, however often the write is
    // retried.
    std::string reason;
    ASSERT_TRUE(Eventually([&] { return !(reason = com->TakeDeviceFailure()).empty(); }));
    EXPECT_EQ(reason, line->Name() + ": " + LoopLine::kHangUpReason);
    // The count is taken after the reason, so three more writes are sure to be fresh attempts, and
    // the empty result below shows that they did not store the reason again.
    const int calls = line->WriteCalls();
    ASSERT_TRUE(Eventually([&] { return line->WriteCalls() >= calls + 3; }));
    EXPECT_EQ(com->TakeDeviceFailure(), "");
    EXPECT_TRUE(ClosesPromptly(*com));
    EXPECT_FALSE(com->IsOpen());
}

// A time-out of 0 waits without limit and a negative one for weeks: closing must still
// return, and the write it cuts short is no line fault.
class StopWithUnboundedTimeOut : public LoopFixture, public testing::WithParamInterface<int> {};

TEST_P(StopWithUnboundedTimeOut, ClosesPromptlyWhileIdle) {
    Open(GetParam());
    ASSERT_TRUE(Eventually([&] { return TucomTestAccess::Transmitter(*com).Suspended(); }));
    EXPECT_TRUE(ClosesPromptly(*com));
    EXPECT_FALSE(com->HasLineThreads());
    EXPECT_EQ(com->lastError(), nullptr);
}

TEST_P(StopWithUnboundedTimeOut, ClosesPromptlyDuringAStalledWriteStoringNothing) {
    Open(GetParam());
    com->otevrikanal(1, 100, 3);
    line->SetWriteMode(LoopLine::WriteMode::StallCts);
    Send(*com, 1, {0x49});
    // Closing has to meet a write in progress. With no time-out to end it, the stalled write is
    // not repeated, so the count still stands at 1 after the close.
    ASSERT_TRUE(Eventually([&] { return line->WriteCalls() == 1; }));
    EXPECT_TRUE(ClosesPromptly(*com));
    EXPECT_EQ(com->lastError(), nullptr);
    EXPECT_EQ(com->txColour(), kGrey);
    EXPECT_EQ(com->txQueue().Count(), 0);
    EXPECT_EQ(com->channel(1).queued.load(), 0);
    EXPECT_EQ(line->Pending(), 0u);
    EXPECT_EQ(line->WriteCalls(), 1);
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, StopWithUnboundedTimeOut, testing::Values(0, -1),
                         [](const testing::TestParamInfo<int>& p) {
                             // Words stand in for the numbers because a minus sign is not allowed
                             // in a test name.
                             return p.param < 0 ? "negative" : "zero";
                         });

}  // namespace
}  // namespace kovrin
