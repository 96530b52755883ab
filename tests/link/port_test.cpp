// Opening and closing the port over the in-memory line.
#include <gtest/gtest.h>

#include <string>

#include "link/messages.h"
#include "loop_fixture.h"

namespace kovrin {
namespace {

using namespace test;

// Drives Tucom's otevri and zavri against a LoopLine, which records the settings it is given and
// can be told to refuse a call. The first part checks what an opening writes to the line and what
// it resets: otevri closes first, which empties the queues and clears the error state but keeps
// the channels open. The second part makes the set-up calls fail one by one and checks that the
// port ends closed and can be opened again. The test holds the far end through the same LoopLine
// object.
struct Settings {
    bool handshake;
    int parity;
    int timeoutMs;
};

class PortSettings : public LoopFixture, public testing::WithParamInterface<Settings> {};

TEST_P(PortSettings, AreAppliedOverTheDriversRecord) {
    const Settings s = GetParam();
    com->otevri(line->Name(), 57600, s.handshake, s.timeoutMs, s.parity);
    const DCB dcb = line->State();
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.Parity, s.parity);
    EXPECT_EQ(dcb.fParity, s.parity != 0);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_TRUE(dcb.fAbortOnError);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fErrorChar);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_FALSE(dcb.fDsrSensitivity);
    EXPECT_EQ(dcb.fOutxCtsFlow, s.handshake);
    EXPECT_EQ(dcb.fRtsControl, s.handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_TOGGLE);
    EXPECT_EQ(dcb.fDtrControl, s.handshake ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE);
    EXPECT_EQ(com->lineSettings().BaudRate, 57600u);

    const COMMTIMEOUTS t = line->Timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 1u);  // a character's 0.17 ms, rounded up
    EXPECT_EQ(t.ReadTotalTimeoutConstant, static_cast<DWORD>(s.timeoutMs));
    EXPECT_EQ(t.WriteTotalTimeoutConstant, static_cast<DWORD>(s.timeoutMs));
    EXPECT_EQ(com->timeouts().ReadTotalTimeoutConstant, static_cast<DWORD>(s.timeoutMs));

    EXPECT_TRUE(com->IsOpen());
    EXPECT_TRUE(com->HasLineThreads());
}

INSTANTIATE_TEST_SUITE_P(Table, PortSettings,
                         testing::Values(Settings{false, 0, 100}, Settings{true, 1, 250},
                                         Settings{false, 2, 1000}, Settings{true, 0, 0}),
                         [](const testing::TestParamInfo<Settings>& p) {
                             return std::string(p.param.handshake ? "handshake" : "no_handshake") +
                                    "_parity" + std::to_string(p.param.parity) + "_" +
                                    std::to_string(p.param.timeoutMs) + "ms";
                         });

// A write may take its telegram's wire time on top of the time-out: one character time a
// byte, in whole milliseconds rounded up.
TEST_F(LoopFixture, WriteTimeOutGrowsWithTheWireTime) {
    struct Case {
        int speed;
        int parity;
        DWORD multiplier;
    };
    const Case cases[] = {{2400, 0, 5}, {2400, 2, 5},  {300, 0, 34},   {1200, 1, 10},
                          {9600, 0, 2}, {19200, 0, 1}, {1500000, 0, 1}};
    for (const Case& c : cases) {
        com->otevri(line->Name(), c.speed, false, 290, c.parity);
        const COMMTIMEOUTS t = line->Timeouts();
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, c.multiplier) << c.speed;
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 290u);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(com->timeouts().WriteTotalTimeoutMultiplier, c.multiplier);
    }
    DCB dcb;
    dcb.BaudRate = 2400;
    EXPECT_EQ(CharacterTime(dcb), std::chrono::nanoseconds(4'166'667));
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    EXPECT_EQ(CharacterTime(dcb), std::chrono::nanoseconds(5'000'000));
    dcb.BaudRate = 0;
    EXPECT_EQ(CharacterTime(dcb), std::chrono::nanoseconds(0));
}

TEST_F(LoopFixture, OpenWhileOpenClosesEverythingFirst) {
    Open();
    com->otevrikanal(1, 100, 3);
    line->Send({0xE5});
    // A line thread moves the byte into the queue, so its arrival has to be awaited; reopening
    // earlier would leave nothing to be emptied.
    ASSERT_TRUE(Eventually([&] { return com->channel(1).rxQueue.Count() == 1; }));
    TucomTestAccess::RxStarts(*com).store(5);
    com->ReportLineError(msg::kFrameError);
    // The line admits one near end at a time: this succeeds only if the first is closed.
    Open();
    EXPECT_TRUE(com->IsOpen());
    EXPECT_EQ(com->channel(1).rxQueue.Count(), 0);
    EXPECT_EQ(com->rxStarts(), 0);
    EXPECT_EQ(com->lastError(), nullptr);
    // Only the channel's queue was emptied. It keeps addresses 100 and 3, so the exchange below
    // needs no second otevrikanal.
    EXPECT_TRUE(com->channel(1).IsOpen());
    // And the new line threads work.
    Send(*com, 1, {0x49});
    // One payload byte makes a six-byte telegram: start, station, source, data, check byte and
    // end.
    EXPECT_EQ(Wire(6), Telegram(3, 100, {0x49}));
    line->Send(Telegram(100, 3, {0x4A}));
    EXPECT_EQ(Receive(*com, 1).bytes, Bytes{0x4A});
}

// The first zavri meets a port that was never opened, the last one a port already closed; neither
// may raise or hang.
TEST_F(LoopFixture, ClosingTwiceAndClosingClosedAreHarmless) {
    com->zavri();
    Open();
    com->zavri();
    com->zavri();
    EXPECT_FALSE(com->IsOpen());
    EXPECT_FALSE(line->IsOpen());
}

// The other port object takes the line's single near end, so this opening is turned away before
// any settings are made.
TEST_F(LoopFixture, OpenOnABusyPortFailsWithThePortClosed) {
    Tucom other;
    other.otevri(line->Name(), 9600, false, 100, 0);
    EXPECT_EQ(FailureOf([&] { Open(); }), Text(msg::kCannotSelectPort));
    EXPECT_FALSE(com->IsOpen());
    EXPECT_FALSE(com->HasLineThreads());
}

TEST_F(LoopFixture, TelegramsQueuedWhileClosedGoOutOnceTheTransmitterWakes) {
    com->otevrikanal(1, 100, 3);
    Send(*com, 1, {0x49});
    // Opening first closes, and closing empties the transmit queue.
    Open();
    EXPECT_EQ(com->txQueue().Count(), 0);
    Send(*com, 1, {0x4A});
    // Telegrams leave in order, so had the one with 0x49 survived the opening, its bytes would
    // stand here instead.
    EXPECT_EQ(Wire(6), Telegram(3, 100, {0x4A}));
}

// The worker's wait spins for a telegram the receiver is reading: from its start byte at
// 1.5 MBd, from shortly before its expected end on slower lines.  Replies sent byte by byte
// (each start byte announced, the rest following) and replies sent whole, fixed-length ones
// among them, reach prijmi in order; a telegram for another station is announced too, never
// handed out.
TEST_F(LoopFixture, TheSpinningWaitTakesEveryReplyInOrderAtEachSpeed) {
    for (const int speed : {1500000, 500000, 57600}) {
        SCOPED_TRACE(speed);
        com->otevri(line->Name(), speed, false, 100, 0);
        com->otevrikanal(1, 100, 3);
        for (int i = 0; i < 50; ++i) {
            const auto n = static_cast<std::uint8_t>(i);
            const Bytes payload = i % 3 == 2 ? Bytes{n} : Bytes{0x08, n};
            const Bytes reply = Telegram(100, 3, payload);
            if (i % 2 == 0) {
                line->Send(Telegram(101, 3, {0x08, 0xEE}));  // for another master
                for (std::uint8_t b : reply) line->Send({b});
            } else {
                line->Send(reply);
            }
            EXPECT_EQ(Receive(*com, 1).bytes, payload);
        }
        int polls = 1;
        std::uint8_t out[247];
        com->prijmi(1, out, polls);
        EXPECT_EQ(polls, 0);
        com->zavrikanal(1);
    }
}

}  // namespace
}  // namespace kovrin

namespace kovrin {
namespace {

using namespace test;

// Pairs a set-up call that the line is to refuse with the text otevri must then raise.
struct RefusedCall {
    LoopLine::Call call;
    std::string_view message;
};

class RefusedSetUp : public LoopFixture, public testing::WithParamInterface<RefusedCall> {};

// Each step of opening fails with its own text, closes the handle first and leaves the
// channels as they were; the next attempt opens normally.
TEST_P(RefusedSetUp, FailsWithItsTextAndThePortClosed) {
    com->otevrikanal(1, 100, 127);
    // The refusal is used up by one call, which is why the second opening below succeeds without
    // any reset of the line.
    line->FailNext(GetParam().call);
    EXPECT_EQ(FailureOf([&] { Open(); }), Text(GetParam().message));
    EXPECT_FALSE(com->IsOpen());
    // Asks the line itself, since a port object that merely reported itself closed could still
    // hold the near end and block the next opening.
    EXPECT_FALSE(line->IsOpen());
    EXPECT_FALSE(com->HasLineThreads());
    EXPECT_EQ(com->channel(1).source.load(), 100);
    EXPECT_EQ(com->channel(1).station.load(), 127);

    Open();
    EXPECT_TRUE(com->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSetUp,
    testing::Values(RefusedCall{LoopLine::Call::Setup, msg::kCannotAllocBuffers},
                    RefusedCall{LoopLine::Call::GetState, msg::kCannotGetSettings},
                    RefusedCall{LoopLine::Call::SetState, msg::kCannotSetParams},
                    RefusedCall{LoopLine::Call::SetTimeouts, msg::kCannotSetTimeouts},
                    RefusedCall{LoopLine::Call::SetMask, msg::kCannotSetMask}),
    [](const testing::TestParamInfo<RefusedCall>& p) {
        switch (p.param.call) {
            case LoopLine::Call::Setup:
                return "Setup";
            case LoopLine::Call::GetState:
                return "GetState";
            case LoopLine::Call::SetState:
                return "SetState";
            case LoopLine::Call::SetTimeouts:
                return "SetTimeouts";
            case LoopLine::Call::SetMask:
                return "SetMask";
        }
        return "unknown";
    });

}  // namespace
}  // namespace kovrin
