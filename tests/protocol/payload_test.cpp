/*
 * Checks how a received payload is turned into text and judged. Trim cuts and terminates the raw
 * buffer in place, ReplyText takes the text behind the two leading bytes of a text reply,
 * IsNegative tells a refusal from an answer, and LogText makes line ends visible.
 */
#include "protocol/payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovrin::payload {
namespace {

TEST(PayloadTest, TrimDropsTrailingControlBytesButKeepsOneByte) {
    struct Case {
        std::vector<std::uint8_t> in;
        int n;
        int trimmed;
    };
    // The length -1 marks a result without data and must come back unchanged.
    const Case cases[] = {
        {{0x07, 0xF5, 'o', 'k', '\r', '\n', 0x00}, 7, 4},
        {{0x07, 0xF5, 'o', 'k', 0xA0}, 5, 5},  // a byte with the high bit set stays
        {{0x20, 0x20}, 2, 1},                  // never below one byte
        {{0xE5}, -1, -1},                      // the short acknowledgement
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer = c.in;
        // Room for the terminator when nothing is trimmed; 0xFF shows whether the zero was really
        // written.
        buffer.push_back(0xFF);
        EXPECT_EQ(Trim(buffer.data(), c.n), c.trimmed);
        if (c.trimmed > 0) {
            EXPECT_EQ(buffer[static_cast<std::size_t>(c.trimmed)], 0);
        }
    }
}

TEST(PayloadTest, ReplyTextOnlyForTextReplies) {
    const std::vector<std::uint8_t> text = {kTextReplyFunction, kTextService, '*', '1'};
    EXPECT_EQ(ReplyText(text), std::optional<std::string>("*1"));
    // A text reply without text gives an empty string, distinct from nullopt for other payloads.
    EXPECT_EQ(ReplyText(std::vector<std::uint8_t>{kTextReplyFunction, kTextService}),
              std::optional<std::string>(""));
    EXPECT_EQ(ReplyText(std::vector<std::uint8_t>{kTextFunction, kTextService, 'x'}), std::nullopt);
    EXPECT_EQ(ReplyText(std::vector<std::uint8_t>{kTextReplyFunction}), std::nullopt);
    EXPECT_EQ(ReplyText(std::vector<std::uint8_t>{kResetReplyFunction}), std::nullopt);
    EXPECT_EQ(kResetRequest[0], kResetFunction);
}

TEST(PayloadTest, NegativeAndLogText) {
    EXPECT_TRUE(IsNegative("?I0"));
    EXPECT_TRUE(IsNegative("ok!"));
    EXPECT_FALSE(IsNegative("*000400"));
    EXPECT_EQ(LogText("a\r\nb"), "a\\r\\nb");
    EXPECT_EQ(LogText(""), "");
}

}  // namespace
}  // namespace kovrin::payload
