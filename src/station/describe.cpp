/*
 * Words one log line for a payload. Requests are worded by the kind that Classify found; replies
 * are tried as text, then as a status answer. What fits neither way falls through to Raw, which
 * gives the first byte and the length.
 */
#include "station/describe.h"

#include "platform/cp1250.h"
#include "platform/text.h"
#include "protocol/status.h"
#include "station/station.h"

namespace kovrin::station {

namespace {

std::string Quoted(std::string_view cp1250) {
    std::string shown;
    for (char c : cp1250) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; the unsigned value keeps them as letters for the conversion below.
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b == 0x7F)
            shown += "\\x" + Hex(b, 2);
        else
            shown += c;
    }
    return "\"" + Cp1250ToUtf8(shown) + "\"";
}

std::string Raw(std::span<const std::uint8_t> payload) {
    // An empty payload has no FC and is shown as 0x00 with 0 bytes.
    std::string out = "FC 0x" + Hex(payload.empty() ? 0 : payload[0], 2) + ", " +
                      std::to_string(payload.size()) + " bytes";
    return out;
}

}  // namespace

std::string DescribeRequest(std::span<const std::uint8_t> payload) {
    return DescribeRequest(Classify(payload), payload);
}

std::string DescribeRequest(const Request& r, std::span<const std::uint8_t> payload) {
    switch (r.kind) {
        case RequestKind::Text:
            return "text " + Quoted(r.text);
        case RequestKind::SBlock:
        case RequestKind::NBlock:
            return std::string(r.kind == RequestKind::SBlock ? "s-block 0x" : "n-block 0x") +
                   Hex(r.first, 6) + ", " + std::to_string(r.bytes) + " bytes";
        case RequestKind::BadBlock:
            return "bad block, " + std::to_string(payload.size()) + " bytes";
        case RequestKind::Reset:
            return "reset request";
        case RequestKind::Status:
            return "status request";
        case RequestKind::Other:
            break;
    }
    return Raw(payload);
}

std::string DescribeReply(std::span<const std::uint8_t> payload) {
    if (const auto text = ReplyText(payload)) return "text " + Quoted(*text);
    // Only status 0 is worded as a station type. A refusal such as 0x02 goes to Raw and reads "FC
    // 0x02, 1 bytes", which keeps its code visible in the log.
    if (const auto status = DecodeStatusAnswer(payload); status && status->status == 0)
        return "status: " + std::string(StationTypeName(status->type));
    return Raw(payload);
}

}  // namespace kovrin::station
