// The port object without a port: channels, queuing with odesli, taking with prijmi.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>

#include "link/messages.h"
#include "link/ucom.h"
#include "link_test_util.h"

namespace kovrin {
namespace {

using namespace test;

// Exercises the port object's eight-channel bookkeeping with no line open and no line threads
// running, so the test plays both ends itself. Queue puts a telegram straight into a channel's
// receive queue, where prijmi looks for it, and TakeTx pulls from the transmit queue what odesli
// framed. A channel must be opened with otevrikanal before either call works on it, and the
// refusal tests check that a failed call leaves the state as it was. Each test gets a fresh Tucom,
// so nothing carries over between them.
class Channels : public testing::Test {
  protected:
    std::unique_ptr<Tucom> com = std::make_unique<Tucom>();

    void Queue(int channel, const Bytes& telegram) {
        com->channel(channel).rxQueue.vloz(telegram.data(), static_cast<int>(telegram.size()),
                                           nullptr);
    }
    // Copies the frame into a vector, so the result outlives the local buffer; a count of 0 from
    // vyber becomes an empty vector, which then fails a comparison with an expected frame.
    Bytes TakeTx() {
        FrameBytes bytes;
        const int n = com->txQueue().vyber(bytes);
        return n ? Bytes(bytes.get(), bytes.get() + n) : Bytes{};
    }
};

TEST_F(Channels, StartClosedAndGrey) {
    EXPECT_FALSE(com->IsOpen());
    EXPECT_FALSE(com->HasLineThreads());
    for (int n = 0; n < kChannels; ++n) {
        const Tucom::Channel& ch = com->channel(n);
        EXPECT_FALSE(ch.IsOpen());
        // An open channel stores a byte, 0 to 255, so -1 cannot be mistaken for an address.
        EXPECT_EQ(ch.source.load(), -1);
        EXPECT_EQ(ch.station.load(), -1);
    }
    EXPECT_EQ(com->txColour(), kGrey);
    EXPECT_EQ(com->rxColour(), kGrey);
    EXPECT_EQ(com->errColour(), kGrey);
    EXPECT_EQ(com->lastError(), nullptr);
    EXPECT_EQ(com->rxStarts(), 0);
}

TEST_F(Channels, OpenTakesTheLowBytes) {
    // 356 is 256 + 100, so the source keeps 100, while 127 fits a byte and stays as given.
    com->otevrikanal(1, 356, 127);
    EXPECT_EQ(com->channel(1).source.load(), 100);
    EXPECT_EQ(com->channel(1).station.load(), 127);
    // Both values end in the byte 0xFF: -1 by two's complement, 0x1FF by dropping its ninth bit.
    com->otevrikanal(7, -1, 0x1FF);
    EXPECT_EQ(com->channel(7).source.load(), 255);
    EXPECT_EQ(com->channel(7).station.load(), 255);
}

TEST_F(Channels, OpenRefusesOutOfRangeAndOpenChannelsChangingNothing) {
    com->otevrikanal(1, 100, 3);
    // This telegram would vanish if the refused second open still emptied the queue as a
    // successful one does.
    Queue(1, {0xE5});
    EXPECT_EQ(FailureOf([&] { com->otevrikanal(1, 5, 6); }), Text(msg::kChannelAlreadyOpen));
    EXPECT_EQ(com->channel(1).source.load(), 100);
    EXPECT_EQ(com->channel(1).station.load(), 3);
    EXPECT_EQ(com->channel(1).rxQueue.Count(), 1);
    EXPECT_EQ(FailureOf([&] { com->otevrikanal(8, 1, 1); }), Text(msg::kChannelOutOfRange));
    EXPECT_EQ(FailureOf([&] { com->otevrikanal(-1, 1, 1); }), Text(msg::kChannelOutOfRange));
}

TEST_F(Channels, OpeningEmptiesTheReceiveQueue) {
    // The queue accepts a telegram while the channel is closed, which is how stale input from
    // before the opening is imitated.
    Queue(2, {0xE5});
    com->otevrikanal(2, 100, 3);
    EXPECT_EQ(com->channel(2).rxQueue.Count(), 0);
}

TEST_F(Channels, CloseOutOfRangeDoesNothing) {
    com->otevrikanal(0, 1, 2);
    com->otevrikanal(7, 1, 2);
    EXPECT_EQ(FailureOf([&] { com->zavrikanal(8); }), "");
    EXPECT_EQ(FailureOf([&] { com->zavrikanal(-1); }), "");
    EXPECT_TRUE(com->channel(0).IsOpen());
    EXPECT_TRUE(com->channel(7).IsOpen());
}

TEST_F(Channels, OdesliFramesForTheChannelsStation) {
    com->otevrikanal(1, 100, 3);
    com->otevrikanal(2, 100, 127);
    Send(*com, 1, {0x49});
    Send(*com, 2, {0x47, 0xF5});
    EXPECT_EQ(com->channel(1).queued.load(), 1);
    EXPECT_EQ(com->channel(2).queued.load(), 1);
    // One payload byte gives the short fixed form: station, source, byte, then their sum 0x03 +
    // 0x64 + 0x49 = 0xB0.
    EXPECT_EQ(TakeTx(), (Bytes{0x10, 0x03, 0x64, 0x49, 0xB0, 0x16}));
    // Two payload bytes give the variable form. The length 4 counts both addresses and the
    // payload, and the sum 0x21F keeps its low byte, 0x1F.
    EXPECT_EQ(TakeTx(), (Bytes{0x68, 0x04, 0x04, 0x68, 0x7F, 0x64, 0x47, 0xF5, 0x1F, 0x16}));
    // Taking a frame off the transmit queue also lowers the count of the channel that queued it.
    EXPECT_EQ(com->channel(1).queued.load(), 0);
}

TEST_F(Channels, OdesliRefusalsQueueNothing) {
    com->otevrikanal(1, 100, 3);
    // One byte too many: 247 is the longest payload accepted, as the last check shows, since the
    // two addresses bring the length byte to 249.
    const Bytes big(248, 1);
    const std::uint8_t one = 0x49;
    EXPECT_EQ(FailureOf([&] { com->odesli(1, &one, 0); }), Text(msg::kOdesliBadParam));
    EXPECT_EQ(FailureOf([&] { com->odesli(1, big.data(), 248); }), Text(msg::kOdesliBadParam));
    EXPECT_EQ(FailureOf([&] { com->odesli(1, nullptr, 1); }), Text(msg::kOdesliBadParam));
    EXPECT_EQ(FailureOf([&] { com->odesli(2, &one, 1); }), Text(msg::kChannelNotOpen));
    EXPECT_EQ(FailureOf([&] { com->odesli(8, &one, 1); }), Text(msg::kChannelOutOfRange));
    EXPECT_EQ(FailureOf([&] { com->odesli(-1, &one, 1); }), Text(msg::kChannelOutOfRange));
    EXPECT_EQ(com->txQueue().Count(), 0);
    EXPECT_EQ(com->channel(1).queued.load(), 0);
    EXPECT_EQ(FailureOf([&] { com->odesli(1, big.data(), 247); }), "");
}

TEST_F(Channels, ClosingAChannelDropsOnlyItsWaitingTelegrams) {
    com->otevrikanal(1, 100, 3);
    com->otevrikanal(2, 100, 4);
    // The two channels alternate in the shared transmit queue, so closing channel 1 has to pick
    // its telegrams out from between those of channel 2 and keep the rest in order.
    Send(*com, 1, {0x01});
    Send(*com, 2, {0x02});
    Send(*com, 1, {0x03});
    Send(*com, 2, {0x04});
    Queue(1, {0xE5});
    Queue(2, {0xE5});
    com->zavrikanal(1);
    EXPECT_FALSE(com->channel(1).IsOpen());
    EXPECT_EQ(com->channel(1).queued.load(), 0);
    EXPECT_EQ(com->channel(1).rxQueue.Count(), 0);
    EXPECT_EQ(com->channel(2).rxQueue.Count(), 1);
    EXPECT_EQ(com->txQueue().Count(), 2);
    EXPECT_EQ(TakeTx(), Telegram(4, 100, {0x02}));
    EXPECT_EQ(TakeTx(), Telegram(4, 100, {0x04}));
    EXPECT_EQ(com->channel(2).queued.load(), 0);
}

TEST_F(Channels, PrijmiResultsByForm) {
    com->otevrikanal(1, 100, 3);
    Queue(1, {0xE5});
    Queue(1, {0x10, 0x64, 0x03, 0x49, 0xB0, 0x16});
    const Bytes payload = {0x07, 0xF5, 'O', 'K', '*', '1', '2', '\n'};  // LE 10
    const Bytes sd2 = Telegram(100, 3, payload);
    ASSERT_EQ(sd2[1], 10);
    Queue(1, sd2);

    // The result tells the forms apart: -1 for the lone byte 0xE5, otherwise the payload length,
    // without addresses or checksum.
    Payload p = Receive(*com, 1, 30);
    EXPECT_EQ(p.polls, -1);
    EXPECT_EQ(p.bytes, Bytes{0xE5});
    p = Receive(*com, 1, 30);
    EXPECT_EQ(p.polls, 1);
    EXPECT_EQ(p.bytes, Bytes{0x49});
    p = Receive(*com, 1, 30);
    EXPECT_EQ(p.polls, 8);
    EXPECT_EQ(p.bytes, payload);
}

TEST_F(Channels, PrijmiWithNothingOrNoPollsTakesNothing) {
    com->otevrikanal(1, 100, 3);
    std::uint8_t out[256];
    // A marker that shows whether prijmi wrote to the buffer when it had nothing to give.
    out[0] = 0x55;
    int polls = 3;
    com->prijmi(1, out, polls);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(out[0], 0x55);

    Queue(1, {0xE5});
    // A count of zero or less takes nothing even though a telegram is waiting; polls is set again
    // on each pass because prijmi overwrites it with its result.
    for (int given : {0, -5}) {
        polls = given;
        com->prijmi(1, out, polls);
        EXPECT_EQ(polls, 0);
        EXPECT_EQ(out[0], 0x55);
    }
    EXPECT_EQ(com->channel(1).rxQueue.Count(), 1);
}

TEST_F(Channels, PrijmiTakesATelegramThatArrivesWhileWaiting) {
    com->otevrikanal(1, 100, 3);
    // The telegram comes only once prijmi sleeps in its wait.
    std::thread receiver([&] {
        if (Eventually([&] { return com->channel(1).rxQueue.Blocked() == 1; })) Queue(1, {0xE5});
    });
    const Payload p = Receive(*com, 1, 1000);
    // Joined before the check, as destroying a thread that is still joinable would end the whole
    // program.
    receiver.join();
    EXPECT_EQ(p.polls, -1);
}

TEST_F(Channels, PrijmiWithAHugePollCountStillWaitsSanely) {
    com->otevrikanal(1, 100, 3);
    Queue(1, {0xE5});
    // At 10 ms a poll this count overflows a 32-bit int when turned into milliseconds. The
    // telegram is already queued, so the test need not sit out the wait.
    EXPECT_EQ(Receive(*com, 1, std::numeric_limits<int>::max()).polls, -1);
}

TEST_F(Channels, PrijmiRefusals) {
    std::uint8_t out[256];
    int polls = 30;
    EXPECT_EQ(FailureOf([&] { com->prijmi(1, out, polls); }), Text(msg::kChannelNotOpen));
    EXPECT_EQ(FailureOf([&] { com->prijmi(8, out, polls); }), Text(msg::kChannelOutOfRange));
    com->otevrikanal(1, 100, 3);
    Queue(1, {0xE5});
    EXPECT_EQ(FailureOf([&] { com->prijmi(1, nullptr, polls); }), Text(msg::kPrijmiBadParam));
    // A refused call leaves the caller's count alone, unlike an empty wait, which sets it to 0.
    EXPECT_EQ(polls, 30);
    EXPECT_EQ(com->channel(1).rxQueue.Count(), 1);
}

TEST_F(Channels, OpeningAMissingPortFailsWithThePortClosed) {
    com->otevrikanal(1, 100, 3);
    // Leftovers of an earlier session, planted so that the zero count and missing error below
    // prove that otevri clears them even when it fails.
    TucomTestAccess::RxStarts(*com).store(7);
    com->ReportLineError(msg::kFrameError);
    for (const char* name : {"loop:no-such-line", "/dev/no-such-serial-port", ""}) {
        EXPECT_EQ(FailureOf([&] { com->otevri(name, 9600, false, 100, 0); }),
                  Text(msg::kCannotSelectPort))
            << name;
        EXPECT_FALSE(com->IsOpen());
        EXPECT_FALSE(com->HasLineThreads());
        EXPECT_EQ(com->rxStarts(), 0);
        EXPECT_EQ(com->lastError(), nullptr);
    }
    // Channel settings belong to the channel, not to the port's session, so they survive the
    // failed openings.
    EXPECT_EQ(com->channel(1).source.load(), 100);
    EXPECT_EQ(com->channel(1).station.load(), 3);
}

}  // namespace
}  // namespace kovrin
