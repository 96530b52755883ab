/*
 * Checks the status exchange with a station and the address lists that name stations. A request is
 * one function byte in a fixed-length telegram; the answer is a single byte that decodes to a
 * station type and a code and encodes back to the same byte. Address lists expand to single
 * stations, whose number can then be put into a file name.
 */
#include "protocol/status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/addresslist.h"
#include "protocol/telegram.h"

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Status, TheRequestIsTheFixedLengthTelegramWithFc49) {
    std::uint8_t out[256];
    const Bytes payload{kFcStatusRequest};
    ASSERT_EQ(BuildTelegram(3, 100, payload, out), 6u);
    // The check sum is 03 + 64 + 49 = 0xB0.
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x10, 0x03, 0x64, 0x49, 0xB0, 0x16}));
    EXPECT_TRUE(IsStatusRequest(payload));
    EXPECT_FALSE(IsStatusRequest(Bytes{0x49, 0x00}));
    EXPECT_FALSE(IsStatusRequest(Bytes{0x47}));
}

TEST(Status, AnswersDecodeAndEncodeBothWays) {
    struct Case {
        Bytes payload;
        bool status;
        StationType type;
        std::uint8_t code;
    };
    // Bits 4 and 5 give the station type and the low four bits the code: 0x32 is type 3, in the
    // ring, with code 2. A byte with bit 6 or 7 set is no status answer.
    const Case cases[] = {
        {{0x00}, true, StationType::Passive, 0},
        {{0x10}, true, StationType::MasterNotReady, 0},
        {{0x20}, true, StationType::MasterReady, 0},
        {{0x30}, true, StationType::MasterInRing, 0},
        {{0x32}, true, StationType::MasterInRing, 2},
        {{0x49}, false, {}, 0},        // a request
        {{0xE5}, false, {}, 0},        // the short acknowledgement
        {{0x80}, false, {}, 0},        // the reserved bit
        {{0x00, 0x00}, false, {}, 0},  // data: no status answer
        {{}, false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto answer = DecodeStatusAnswer(c.payload);
        // An empty payload has no first byte to print, hence -1.
        ASSERT_EQ(answer.has_value(), c.status) << int(c.payload.empty() ? -1 : c.payload[0]);
        if (!answer) continue;
        EXPECT_EQ(answer->type, c.type);
        EXPECT_EQ(answer->status, c.code);
        EXPECT_EQ(EncodeStatusAnswer(*answer), c.payload[0]);
    }
    EXPECT_EQ(StationTypeName(StationType::MasterInRing), "master in the ring");
}

TEST(AddressList, AddressesAndRanges) {
    EXPECT_EQ(ParseAddressList("3,5,10-12"), (std::vector<std::uint8_t>{3, 5, 10, 11, 12}));
    EXPECT_EQ(ParseAddressList("126"), (std::vector<std::uint8_t>{126}));
    // The order given is kept; the range skips the 5 already listed.
    EXPECT_EQ(ParseAddressList("5,3-6"), (std::vector<std::uint8_t>{5, 3, 4, 6}));  // each once
    // One bad part refuses the whole list; 126 is the highest address taken.
    for (const char* bad : {"", ",", "3,", "3-", "-3", "12-10", "127", "3;5", "a", "1-2-3", "+3"})
        EXPECT_FALSE(ParseAddressList(bad)) << bad;
    EXPECT_EQ(ForStation("run%a-%a.log", 7), "run7-7.log");
    EXPECT_EQ(ForStation("run.log", 7), "run.log");
}

}  // namespace
}  // namespace kovrin
