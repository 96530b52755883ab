#include "protocol/describe.h"

#include "platform/text.h"
#include "protocol/blockdecode.h"
#include "protocol/payload.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

// The payload bytes that head text requests, blocks and text replies.
constexpr std::uint8_t kRequestFunction = payload::kTextFunction;
constexpr std::uint8_t kReplyFunction = payload::kTextReplyFunction;
constexpr std::uint8_t kService = payload::kTextService;
constexpr std::uint8_t kResetFunction = payload::kResetFunction;

// Bytes from 0x80 up pass through unchanged. Escaping the quote and the backslash keeps the shown
// text unambiguous.
std::string Quoted(std::span<const std::uint8_t> text) {
    std::string shown = "\"";
    for (std::uint8_t b : text) {
        if (b < 0x20 || b == 0x7F || b == '"' || b == '\\')
            shown += "\\x" + Hex(b, 2);
        else
            shown += static_cast<char>(b);
    }
    return shown + "\"";
}

// FC 47 or 07 with service F5: a block, or a text (a request's closing LF left out).
std::string DescribeService(std::span<const std::uint8_t> body, bool request) {
    // Only requests are tried as blocks; a reply that happens to begin with 0x73 or 0x6E is still
    // shown as text.
    if (request) {
        const DecodedBlock block = DecodeBlock(body);
        // Valid for the bad statuses too, because DecodeBlock sets sBlock before it checks the
        // CRC.
        const char* kind = block.sBlock ? "s-block" : "n-block";
        switch (block.status) {
            case DecodedBlock::Status::Ok:
                return std::string(kind) + " 0x" + Hex(block.first, 6) + ", " +
                       ByteCount(block.count);
            case DecodedBlock::Status::BadCrc:
                return std::string(kind) + ", bad CRC-16";
            case DecodedBlock::Status::BadLayout:
                return std::string(kind) + ", impossible fields";
            case DecodedBlock::Status::NotBlock:
                break;
        }
        if (!body.empty() && body.back() == 0x0A) body = body.first(body.size() - 1);
    }
    return "text " + Quoted(body);
}

// Reads payload[0] unchecked: a telegram that passed CheckTelegram has at least one payload byte,
// as LE is 3 or more.
std::string DescribePayload(std::span<const std::uint8_t> payload) {
    const std::uint8_t fc = payload[0];
    std::string out = "FC=0x" + Hex(fc, 2);
    if (payload.size() >= 2 && payload[1] == kService &&
        (fc == kRequestFunction || fc == kReplyFunction))
        return out + " F5 " + DescribeService(payload.subspan(2), fc == kRequestFunction);
    if (fc == kResetFunction && payload.size() >= 2 && payload[1] == 0x0C)
        return out + " reset request";
    // The length counts the FC byte; a payload of FC alone gets no length.
    if (payload.size() > 1) out += ", " + ByteCount(payload.size());
    return out;
}

}  // namespace

std::string ByteCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string DescribeTelegram(std::span<const std::uint8_t> telegram) {
    const auto info = CheckTelegram(telegram);
    if (!info) return "not a telegram";
    if (telegram[0] == kSC) return "SC";
    const std::string form = telegram[0] == kSD1 ? "SD1" : "SD2";
    return form + " DA=" + std::to_string(info->da) + " SA=" + std::to_string(info->sa) + " " +
           DescribePayload(TelegramPayload(telegram));
}

std::string DescribeDropped(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "nothing";
    const std::uint8_t first = bytes[0];
    if (first != kSD1 && first != kSD2 && first != kSC) return "noise";
    // Tested apart because TelegramLength also gives nullopt for a short SD2 head, which would
    // otherwise be reported as "bad head".
    if (first == kSD2 && bytes.size() < 4) return "incomplete";
    const auto length = TelegramLength(bytes);
    if (!length) return "bad head";
    if (bytes.size() < *length) return "incomplete";
    // Every byte is right here, so the telegram itself gives no reason for the drop. Surplus bytes
    // after a full telegram fall through to "bad check".
    if (bytes.size() == *length && CheckTelegram(bytes)) return "line error";
    return "bad check";
}

}  // namespace kovrin
