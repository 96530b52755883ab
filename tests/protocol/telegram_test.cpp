/*
 * Checks building, measuring, verifying and unpacking of telegrams. BuildTelegram picks the form
 * by payload length, TelegramLength tells from the first bytes how long a telegram will be,
 * CheckTelegram verifies a complete one, and TelegramPayload returns the bytes it carries. The
 * tables vary one property at a time, so a failing row points at the rule that broke.
 */
#include "protocol/telegram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/param_name.h"

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds into a buffer larger than the longest telegram and returns just the bytes written; a
// refused payload gives length 0 and so an empty result.
Bytes Build(std::uint8_t da, std::uint8_t sa, const Bytes& payload) {
    std::uint8_t out[256] = {};
    const std::size_t n = BuildTelegram(da, sa, payload, out);
    return Bytes(out, out + n);
}

TEST(Telegram, KnownAnswers) {
    // One payload byte gives only the fixed-length form.
    EXPECT_EQ(Build(3, 100, {0x49}), (Bytes{0x10, 0x03, 0x64, 0x49, 0xB0, 0x16}));
    // The check sum 0x21F wraps to 0x1F.
    EXPECT_EQ(Build(127, 100, {0x47, 0xF5}),
              (Bytes{0x68, 0x04, 0x04, 0x68, 0x7F, 0x64, 0x47, 0xF5, 0x1F, 0x16}));
}

// The length byte counts both addresses and the payload: 247 + 2 = 249 = 0xF9. Four bytes before
// and two after that part make 255.
TEST(Telegram, LongestPayloadFillsTwoHundredFiftyFiveBytes) {
    Bytes payload(247);
    // Since 7 is odd, the values do not repeat within 256 bytes, so a shifted or swapped byte
    // shows up.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes t = Build(3, 100, payload);
    ASSERT_EQ(t.size(), 255u);
    EXPECT_EQ(t[1], 0xF9);
    EXPECT_EQ(t[2], 0xF9);
    EXPECT_EQ(t.back(), kED);
    const auto info = CheckTelegram(t);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->da, 3);
    EXPECT_EQ(info->sa, 100);
    const auto back = TelegramPayload(t);
    EXPECT_EQ(Bytes(back.begin(), back.end()), payload);
}

TEST(Telegram, PayloadLengthOutOfRangeBuildsNothing) {
    EXPECT_TRUE(Build(3, 100, {}).empty());
    EXPECT_TRUE(Build(3, 100, Bytes(248, 0)).empty());
}

// One received byte string and the verdict expected; the text also becomes the test's name, so it
// must differ from row to row.
struct Received {
    const char* what;
    Bytes bytes;
    bool valid;
};

class TelegramCheck : public testing::TestWithParam<Received> {};

TEST_P(TelegramCheck, AcceptsOrRejects) {
    const Received& c = GetParam();
    EXPECT_EQ(CheckTelegram(c.bytes).has_value(), c.valid) << c.what;
}

const Bytes kSd2 = {0x68, 0x04, 0x04, 0x68, 0x7F, 0x64, 0x47, 0xF5, 0x1F, 0x16};

// Takes its own copy, so the shared telegram stays as it is; the index must lie within it.
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

// The LE 2 row has a correct check sum, 7F + 64 = 0xE3, and is refused only because no function
// byte is left. LE 3 is accepted on receipt, although building one payload byte gives the shorter
// form.
INSTANTIATE_TEST_SUITE_P(
    Table, TelegramCheck,
    testing::Values(
        Received{"SD2 valid", kSd2, true},
        Received{"SD2 LE differs from LEr", With(kSd2, 2, 0x05), false},
        Received{"SD2 fourth byte not 0x68", With(kSd2, 3, 0x69), false},
        Received{"SD2 last byte not 0x16", With(kSd2, 9, 0x17), false},
        Received{"SD2 FCS one too high", With(kSd2, 8, 0x20), false},
        Received{"SD2 FCS one too low", With(kSd2, 8, 0x1E), false},
        Received{"SD2 LE 2", {0x68, 0x02, 0x02, 0x68, 0x7F, 0x64, 0xE3, 0x16}, false},
        Received{"SD2 LE 3, FC only", {0x68, 0x03, 0x03, 0x68, 0x7F, 0x64, 0x47, 0x2A, 0x16}, true},
        Received{"SD2 shorter than LE says", Bytes(kSd2.begin(), kSd2.end() - 1), false},
        Received{"SD1 valid", {0x10, 0x03, 0x64, 0x49, 0xB0, 0x16}, true},
        Received{"SD1 FCS off by one", {0x10, 0x03, 0x64, 0x49, 0xB1, 0x16}, false},
        Received{"SD1 last byte not 0x16", {0x10, 0x03, 0x64, 0x49, 0xB0, 0x15}, false},
        Received{"SD1 one byte short", {0x10, 0x03, 0x64, 0x49, 0xB0}, false},
        Received{"lone E5", {0xE5}, true}, Received{"E5 with a further byte", {0xE5, 0x16}, false},
        Received{"other first byte", {0x11, 0x03, 0x64, 0x49, 0xB0, 0x16}, false},
        Received{"empty", {}, false}),
    [](const testing::TestParamInfo<Received>& p) { return test::ParamName(p.param.what); });

TEST(Telegram, SD2WithLE250IsRejected) {
    Bytes t = {0x68, 0xFA, 0xFA, 0x68};
    // 250 + 6 = 256 bytes, with a check sum that fits the zeros, so the length alone must refuse
    // it.
    t.resize(256, 0);
    t.back() = kED;
    EXPECT_FALSE(CheckTelegram(t));
    EXPECT_FALSE(TelegramLength(Bytes{0x68, 0xFA, 0xFA, 0x68}));
}

// The first byte settles the fixed forms; the variable form needs four bytes, and an incomplete or
// contradictory head gives no length. Nothing here looks at the check sum.
TEST(Telegram, LengthFromHead) {
    EXPECT_EQ(TelegramLength(Bytes{0xE5}), 1u);
    EXPECT_EQ(TelegramLength(Bytes{0x10}), 6u);
    EXPECT_EQ(TelegramLength(Bytes{0x68, 0x03, 0x03, 0x68}), 9u);
    EXPECT_EQ(TelegramLength(Bytes{0x68, 0xF9, 0xF9, 0x68}), 255u);
    EXPECT_FALSE(TelegramLength(Bytes{0x68, 0x05, 0x06, 0x68}));
    EXPECT_FALSE(TelegramLength(Bytes{0x68, 0x02, 0x02, 0x68}));
    EXPECT_FALSE(TelegramLength(Bytes{0x68, 0x04, 0x04}));
    EXPECT_FALSE(TelegramLength(Bytes{0x16}));
}

TEST(Telegram, PayloadOfEachForm) {
    const Bytes sd1 = {0x10, 0x03, 0x64, 0x49, 0xB0, 0x16};
    const Bytes sc = {0xE5};
    EXPECT_EQ(Bytes(TelegramPayload(sd1).begin(), TelegramPayload(sd1).end()), Bytes{0x49});
    // The one-byte acknowledgement is its own payload, so callers can recognise it by 0xE5.
    EXPECT_EQ(Bytes(TelegramPayload(sc).begin(), TelegramPayload(sc).end()), Bytes{0xE5});
    EXPECT_EQ(Bytes(TelegramPayload(kSd2).begin(), TelegramPayload(kSd2).end()),
              (Bytes{0x47, 0xF5}));
}

}  // namespace
}  // namespace kovrin
