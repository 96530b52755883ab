// The receiver over the in-memory line: the hunt, the checks, line errors and routing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link/messages.h"
#include "link/ucomr.h"
#include "loop_fixture.h"
#include "support/param_name.h"

namespace kovrin {
namespace {

using namespace test;

// Checks what the receiver makes of bytes, line errors and echoes put on an in-memory line, judged
// by the channels' queues, the count of start bytes, the colours and the stored error text. The
// usual path is to open the port, open channels, send on the line and take payloads with Receive.
// Receiving runs beside the test, so a test waits with Eventually or sends a lone E5 behind its
// bytes; once that has arrived, an empty queue means a dropped telegram and not a late one.
class Receiver : public LoopFixture {
  protected:
    // Sends the bytes and then a lone E5 as a marker.  The E5 goes to the lowest open
    // channel after whatever the bytes gave, so once it has arrived every channel holds
    // all that the bytes will ever give it.  Returns the payloads that came before the
    // marker on the lowest open channel.
    std::vector<Bytes> SendThenMarker(const Bytes& bytes) {
        line->Send(bytes);
        line->Send({0xE5});
        // The search has no upper bound, so at least one channel must be open before the call.
        int lowest = 0;
        while (!com->channel(lowest).IsOpen()) ++lowest;
        std::vector<Bytes> before;
        for (;;) {
            const Payload p = Receive(*com, lowest);
            if (p.polls == 0) {
                ADD_FAILURE() << "marker never arrived";
                return before;
            }
            // The first lone E5 is taken for the marker, so the bytes under test must not give one
            // themselves, or the result would stop short there.
            if (p.polls == -1) return before;
            before.push_back(p.bytes);
        }
    }

    int Waiting(int channel) { return com->channel(channel).rxQueue.Count(); }
};

TEST(LineErrors, Classification) {
    struct Case {
        DWORD flags;
        std::string_view text;
    };
    // Several flags at once give a single text, ranked overrun, then framing, then parity:
    // CE_OVERRUN | CE_FRAME | CE_RXPARITY is an overrun. A break, or a bit that none of these
    // covers, gives the unknown error.
    const Case cases[] = {
        {CE_RXOVER, msg::kRxOverrun},
        {CE_OVERRUN, msg::kRxOverrun},
        {CE_OVERRUN | CE_FRAME | CE_RXPARITY, msg::kRxOverrun},
        {CE_FRAME, msg::kFrameError},
        {CE_FRAME | CE_RXPARITY, msg::kFrameError},
        {CE_RXPARITY, msg::kParityError},
        {CE_BREAK, msg::kUnknownError},
        {0x8000, msg::kUnknownError},
    };
    for (const Case& c : cases) {
        const std::optional<LineErrorText> text = ClassifyLineErrors(c.flags);
        ASSERT_TRUE(text) << c.flags;
        // Both sides are char pointers, so this compares addresses: the text must be the message
        // constant itself, not an equal copy.
        EXPECT_EQ(text->c_str(), c.text.data()) << c.flags;
    }
    EXPECT_FALSE(ClassifyLineErrors(0));
}

struct Route {
    const char* what;
    int source1, station1;  // channel 1
    int source2, station2;  // channel 2, -1 for closed
    int da, sa;
    int expected;  // channel, or -1 for discarded
};

class Routing : public LoopFixture, public testing::WithParamInterface<Route> {};

// Channels are tried in ascending order and the first match ends the search. With channel 1 at
// source 100, station 3 and channel 2 at source 100, station 126, a telegram with DA 100 and SA 4
// fails on channel 1, as 4 is not 3, and goes to channel 2, as station 126 takes any SA.
TEST_P(Routing, FirstMatchingOpenChannelTakesTheTelegram) {
    const Route& r = GetParam();
    Open();
    com->otevrikanal(1, r.source1, r.station1);
    if (r.source2 >= 0) com->otevrikanal(2, r.source2, r.station2);
    const Bytes payload = {0x07, 0xF5, 'x'};
    line->Send(Telegram(static_cast<std::uint8_t>(r.da), static_cast<std::uint8_t>(r.sa), payload));
    // Closing marker for both channels: on channel 1 (lowest) the lone E5.
    line->Send({0xE5});
    // Reading channel 1 up to the marker settles channel 2 as well: the telegram went out ahead of
    // the E5, so it has been routed or discarded by then.
    std::vector<Bytes> ch1;
    for (Payload p; (p = Receive(*com, 1)).polls != -1;) {
        ASSERT_NE(p.polls, 0) << r.what << ": marker never arrived";
        ch1.push_back(p.bytes);
    }
    EXPECT_EQ(ch1.size(), r.expected == 1 ? 1u : 0u) << r.what;
    EXPECT_EQ(com->channel(2).rxQueue.Count(), r.expected == 2 ? 1 : 0) << r.what;
    for (int n : {0, 3, 4, 5, 6, 7}) EXPECT_EQ(com->channel(n).rxQueue.Count(), 0) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    testing::Values(Route{"station 127 takes any SA", 100, 127, -1, -1, 100, 5, 1},
                    Route{"broadcast DA", 100, 127, -1, -1, 127, 5, 1},
                    Route{"other DA discarded", 100, 127, -1, -1, 101, 5, -1},
                    Route{"own station", 100, 3, -1, -1, 100, 3, 1},
                    Route{"SA 127 from anyone", 100, 3, -1, -1, 100, 127, 1},
                    Route{"broadcast DA from own station", 100, 3, -1, -1, 127, 3, 1},
                    Route{"other station discarded", 100, 3, -1, -1, 100, 4, -1},
                    Route{"station 126 takes any SA", 100, 126, -1, -1, 100, 4, 1},
                    Route{"both match: channel 1 only", 100, 127, 100, 127, 100, 5, 1},
                    Route{"channel 1 refuses, channel 2 takes", 100, 3, 100, 126, 100, 4, 2},
                    Route{"channel 2 by its own source", 100, 3, 101, 3, 101, 3, 2}),
    [](const testing::TestParamInfo<Route>& p) { return ParamName(p.param.what); });

// The higher channel is opened first, so the outcome shows that the channel number decides and not
// the order of opening.
TEST_F(Receiver, LoneAcknowledgementGoesToTheLowestOpenChannel) {
    Open();
    com->otevrikanal(5, 1, 2);
    com->otevrikanal(2, 3, 4);
    line->Send({0xE5});
    EXPECT_EQ(Receive(*com, 2).polls, -1);
    EXPECT_EQ(Waiting(5), 0);
}

TEST_F(Receiver, BackToBackTelegramsArriveInOrderWhole) {
    Open();
    com->otevrikanal(1, 100, 3);
    // 247 payload bytes make 255 on the line: four header bytes, DA, SA, the payload, the sum and
    // the end byte. Counting up from 0 puts 0x10, 0x16, 0x68 and 0xE5 among the data, where they
    // must not be taken for delimiters.
    Bytes longest(247);
    for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<std::uint8_t>(i);
    Bytes both = Telegram(100, 3, longest);
    const Bytes sd1 = Telegram(100, 3, {0x49});
    both.insert(both.end(), sd1.begin(), sd1.end());
    line->Send(both);
    EXPECT_EQ(Receive(*com, 1).bytes, longest);
    EXPECT_EQ(Receive(*com, 1).bytes, Bytes{0x49});
    // The channel gets the whole telegram, delimiters included.
    line->Send(sd1);
    FrameBytes whole;
    ASSERT_EQ(com->channel(1).rxQueue.vyber(whole, std::chrono::steady_clock::now() + kPatience),
              6);
    EXPECT_EQ(Bytes(whole.get(), whole.get() + 6), sd1);
}

// A byte that opens no telegram still counts as a start: 00, 16 and FF, then the 10 of the
// telegram, make 4. The five bytes behind the 10 are read as its block and add nothing.
TEST_F(Receiver, NoiseBytesCountAsStarts) {
    Open();
    com->otevrikanal(1, 100, 3);
    Bytes bytes = {0x00, 0x16, 0xFF};
    const Bytes sd1 = Telegram(100, 3, {0x49});
    bytes.insert(bytes.end(), sd1.begin(), sd1.end());
    line->Send(bytes);
    EXPECT_EQ(Receive(*com, 1).bytes, Bytes{0x49});
    EXPECT_EQ(com->rxStarts(), 4);
    // Grey again once a one-byte read has come back empty.
    EXPECT_TRUE(Eventually([&] { return com->rxColour() == kGrey; }));
}

// The length 05 and its repeat 06 differ, so all four header bytes are given up together. Had the
// hunt gone back to the second byte, 05, 06 and the second 68 would have counted as starts too.
TEST_F(Receiver, LengthMismatchResumesTheHuntAtTheFifthByte) {
    Open();
    com->otevrikanal(1, 100, 3);
    Bytes bytes = {0x68, 0x05, 0x06, 0x68};
    const Bytes sd1 = Telegram(100, 3, {0x49});
    bytes.insert(bytes.end(), sd1.begin(), sd1.end());
    EXPECT_EQ(SendThenMarker(bytes), std::vector<Bytes>{Bytes{0x49}});
    EXPECT_EQ(com->rxStarts(), 3);  // 0x68, 0x10, 0xE5
}

TEST_F(Receiver, InvalidTelegramsAreDroppedSilently) {
    Open();
    com->otevrikanal(1, 100, 3);
    const Bytes good = Telegram(100, 3, {0x47, 0xF5});  // 68 04 04 68 64 03 47 F5 A3 16
    // The sum covers DA, SA, FC and data modulo 256: 64 + 03 + 47 + F5 = 1A3, which leaves A3. In
    // the SD1 row 64 + 03 + 49 = B0, so AF is one too low. The LE rows send a header alone: the
    // length is refused at once, and the marker behind it is not swallowed as part of a body.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"fourth byte", {0x68, 0x04, 0x04, 0x69, 0x64, 0x03, 0x47, 0xF5, 0xA3, 0x16}},
        {"end byte", {0x68, 0x04, 0x04, 0x68, 0x64, 0x03, 0x47, 0xF5, 0xA3, 0x17}},
        {"FCS + 1", {0x68, 0x04, 0x04, 0x68, 0x64, 0x03, 0x47, 0xF5, 0xA4, 0x16}},
        {"SD1 FCS - 1", {0x10, 0x64, 0x03, 0x49, 0xAF, 0x16}},
        {"LE 2", {0x68, 0x02, 0x02, 0x68}},
        {"LE 250", {0x68, 0xFA, 0xFA, 0x68}},
        {"LE 255", {0x68, 0xFF, 0xFF, 0x68}},
    };
    ASSERT_EQ(good[8], 0xA3);
    for (const auto& c : cases) {
        EXPECT_TRUE(SendThenMarker(c.bytes).empty()) << c.what;
        EXPECT_EQ(com->errColour(), kGrey) << c.what;
        EXPECT_EQ(com->lastError(), nullptr) << c.what;
    }
    EXPECT_EQ(SendThenMarker(good), std::vector<Bytes>{Bytes({0x47, 0xF5})});
}

TEST_F(Receiver, TelegramCutShortByTheReadTimeOutIsDropped) {
    Open(50);
    com->otevrikanal(1, 100, 3);
    // Five of the six bytes of an SD1 telegram; the end byte 16 follows only after the 50 ms read
    // time-out has passed.
    line->Send({0x10, 0x64, 0x03, 0x49, 0xB0});
    // The start byte has been read; grey again means a one-byte read came back empty, so
    // the block read has given up.
    ASSERT_TRUE(Eventually([&] { return com->rxStarts() == 1; }));
    ASSERT_TRUE(Eventually([&] { return com->rxColour() == kGrey; }));
    EXPECT_TRUE(SendThenMarker({0x16}).empty());
}

struct ErrorCase {
    DWORD flags;
    std::string_view text;
};

class ErrorAfterLastByte : public LoopFixture, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorAfterLastByte, DropsTheTelegramAndLatchesRed) {
    Open();
    com->otevrikanal(1, 100, 3);
    // The flags are raised behind the last byte, when the telegram is whole and its sum is right,
    // so the error alone is what drops it.
    line->Send(Telegram(100, 3, {0x47, 0xF5, 'A'}), GetParam().flags);
    line->Send({0xE5});
    EXPECT_EQ(Receive(*com, 1).polls, -1);
    EXPECT_EQ(com->errColour(), kRed);
    EXPECT_EQ(TakeError(*com), Text(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorAfterLastByte,
                         testing::Values(ErrorCase{CE_FRAME, msg::kFrameError},
                                         ErrorCase{CE_OVERRUN | CE_FRAME, msg::kRxOverrun},
                                         ErrorCase{CE_RXOVER, msg::kRxOverrun},
                                         ErrorCase{CE_RXPARITY, msg::kParityError},
                                         ErrorCase{CE_BREAK, msg::kUnknownError}),
                         [](const testing::TestParamInfo<ErrorCase>& p) {
                             // The flags' names, as in "CE_OVERRUN_CE_FRAME".
                             std::string name;
                             for (const auto& [flag, word] : {std::pair{CE_RXOVER, "CE_RXOVER"},
                                                              {CE_OVERRUN, "CE_OVERRUN"},
                                                              {CE_RXPARITY, "CE_RXPARITY"},
                                                              {CE_FRAME, "CE_FRAME"},
                                                              {CE_BREAK, "CE_BREAK"}}) {
                                 if ((p.param.flags & flag) == 0) continue;
                                 // A flag missing from this list adds nothing; a case made of such
                                 // flags alone would get an empty name, which GoogleTest refuses.
                                 name += (name.empty() ? "" : "_") + std::string(word);
                             }
                             return name;
                         });

// An E5 is complete in its one byte, so the error behind it has no telegram to spoil, and it must
// not be charged to the telegram that follows.
TEST_F(Receiver, ErrorAfterAnAcknowledgementDropsNothing) {
    Open();
    com->otevrikanal(1, 100, 3);
    line->Send({0xE5}, CE_FRAME);
    line->Send(Telegram(100, 3, {0x49}));
    EXPECT_EQ(Receive(*com, 1).polls, -1);
    EXPECT_EQ(Receive(*com, 1).bytes, Bytes{0x49});
    // Reported before the next read all the same.
    EXPECT_EQ(com->errColour(), kRed);
    EXPECT_EQ(TakeError(*com), Text(msg::kFrameError));
}

TEST_F(Receiver, ErrorWhileHuntingIsReportedAndTheNextTelegramKept) {
    Open();
    com->otevrikanal(1, 100, 3);
    // No bytes go with the flags, so the receiver has to notice the error while it is still
    // waiting for a start byte.
    line->InjectErrors(CE_RXPARITY);
    ASSERT_TRUE(Eventually([&] { return com->errColour() == kRed; }));
    EXPECT_EQ(TakeError(*com), Text(msg::kParityError));
    line->Send(Telegram(100, 3, {0x49}));
    EXPECT_EQ(Receive(*com, 1).bytes, Bytes{0x49});
}

TEST_F(Receiver, FullChannelQueueLosesTheTelegramVisiblyAndReceivingGoesOn) {
    Open();
    com->otevrikanal(1, 100, 3);
    com->otevrikanal(2, 101, 3);
    const Bytes filler = {0xE5};
    for (int i = 0; i < kQueueCapacity; ++i)
        com->channel(1).rxQueue.vloz(filler.data(), 1, nullptr);
    line->Send(Telegram(100, 3, {0x49}));
    EXPECT_TRUE(Eventually([&] { return com->lastError() != nullptr; }));
    EXPECT_EQ(TakeError(*com), Text(msg::kQueueFull));
    line->Send(Telegram(101, 3, {0x4A}));
    EXPECT_EQ(Receive(*com, 2).bytes, Bytes{0x4A});
    EXPECT_EQ(Waiting(1), kQueueCapacity);
}

TEST_F(Receiver, ClosingEmptiesTheChannelQueuesAndKeepsTheirAddresses) {
    Open();
    com->otevrikanal(1, 100, 3);
    line->Send({0xE5});
    // The E5 must be in the queue before the port closes, or the empty queue afterwards would
    // prove nothing.
    ASSERT_TRUE(Eventually([&] { return Waiting(1) == 1; }));
    com->zavri();
    EXPECT_EQ(Waiting(1), 0);
    EXPECT_FALSE(com->HasLineThreads());
    EXPECT_EQ(com->rxColour(), kGrey);
    EXPECT_TRUE(com->channel(1).IsOpen());
    EXPECT_EQ(com->rxStarts(), 1);
    EXPECT_FALSE(line->IsOpen());
}

// An adapter that hears its own transmitter hands back the request.  To station 127 it
// would match like a reply (the broadcast address is taken from anyone): it goes nowhere,
// counts as no noise, and the station's reply behind it is taken with the time its first
// byte arrived.
TEST_F(Receiver, TheEchoOfATelegramSentIsNoReply) {
    Open();
    com->otevrikanal(1, 100, 127);
    const Bytes request = {0x47, 0xF5, 'I', 0x0A};
    com->odesli(1, request.data(), static_cast<int>(request.size()));
    const Bytes sent = line->ReceiveExactly(Telegram(127, 100, request).size(), 2s);
    ASSERT_EQ(sent, Telegram(127, 100, request));
    const auto before = std::chrono::steady_clock::now();
    line->Send(sent);
    line->Send(Telegram(100, 127, {0x07, 0xF5, 'o', 'k'}));
    std::uint8_t out[256];
    int polls = 1000;
    // Starts at the clock's epoch, so the lower bound below fails if prijmi leaves it unset.
    std::chrono::steady_clock::time_point began{};
    com->prijmi(1, out, polls, &began);
    ASSERT_EQ(polls, 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x07, 0xF5, 'o', 'k'}));
    EXPECT_GE(began, before);
    EXPECT_LE(began, std::chrono::steady_clock::now());
    EXPECT_EQ(Waiting(1), 0);
    EXPECT_EQ(com->rxStarts(), 1) << "the reply's start byte only";
}

}  // namespace
}  // namespace kovrin
