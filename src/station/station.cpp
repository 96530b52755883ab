/*
 * Turns one request payload into its reply: Classify decides the kind without touching memory, and
 * Answer acts on that kind, writing blocks through ApplyBlock and passing text to AnswerCommand.
 * Nothing is kept between calls, so the caller's memory is the only state. A classified request
 * holds spans into the payload and must be answered while that payload still exists.
 */
#include "station/station.h"

#include <algorithm>

#include "platform/text.h"
#include "protocol/status.h"
#include "station/commands.h"
#include "station/messages.h"

namespace kovrin::station {

namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;

// The two head bytes alone are enough; the body after them may be empty.
bool IsTextRequest(std::span<const std::uint8_t> payload) {
    return payload.size() >= 2 && payload[0] == kFcRequest && payload[1] == kService;
}

Bytes TextReply(std::string_view text) {
    Bytes reply(2 + text.size());
    reply[0] = kFcReply;
    reply[1] = kService;
    std::copy(text.begin(), text.end(), reply.begin() + 2);
    return reply;
}

// A body that is not a block: a command when it ends with its line feed.  A truncated or
// overlong block lands here too and is refused by its type byte.
std::optional<Bytes> AnswerText(std::span<const std::uint8_t> body, const std::string& command,
                                SparseMemory& memory) {
    if (body.empty() || body.back() != kLf)
        return TextReply(!body.empty() && (body[0] == kSBlockType || body[0] == kNBlockType)
                             ? msg::kBadBlock
                             : msg::kNoLineEnd);
    const auto text = AnswerCommand(command, memory);
    // The command was carried out but has no answer, which is not the same as an empty text.
    if (!text) return std::nullopt;
    return TextReply(*text);
}

}  // namespace

// The fixed requests are compared first, then the body is tried as a block, and only what
// DecodeBlock calls NotBlock becomes text. Trying text first would take a block whose last byte is
// 0x0A for a command.
Request Classify(std::span<const std::uint8_t> payload) {
    Request r;
    if (std::ranges::equal(payload, kResetRequest)) {
        r.kind = RequestKind::Reset;
        return r;
    }
    if (IsStatusRequest(payload)) {
        r.kind = RequestKind::Status;
        return r;
    }
    if (!IsTextRequest(payload)) return r;
    const auto body = payload.subspan(2);
    r.block = DecodeBlock(body);
    switch (r.block.status) {
        case DecodedBlock::Status::Ok:
            r.kind = r.block.sBlock ? RequestKind::SBlock : RequestKind::NBlock;
            r.first = r.block.first;
            r.bytes = r.block.count;
            return r;
        case DecodedBlock::Status::BadCrc:
        case DecodedBlock::Status::BadLayout:
            r.kind = RequestKind::BadBlock;
            return r;
        case DecodedBlock::Status::NotBlock:
            // Drops what the failed decoding left, so that a text request carries no block data.
            r.block = {};
            break;
    }
    r.kind = RequestKind::Text;
    std::size_t end = body.size();
    if (end > 0 && body[end - 1] == kLf) {
        // A CR goes only together with the LF: "I" CR LF gives "I", while "I" CR alone keeps its
        // CR and is refused later for the missing line end. A lone LF gives an empty command.
        --end;
        if (end > 0 && body[end - 1] == kCr) --end;
    }
    r.text.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(end));
    return r;
}

std::optional<Bytes> Answer(std::span<const std::uint8_t> payload, SparseMemory& memory) {
    return Answer(Classify(payload), payload, memory);
}

// The request must come from this very payload: the Text case cuts off two head bytes, which
// Classify has made sure are there.
std::optional<Bytes> Answer(const Request& r, std::span<const std::uint8_t> payload,
                            SparseMemory& memory) {
    switch (r.kind) {
        case RequestKind::Reset:
            return Bytes{kFcResetReply};
        case RequestKind::Status:
            return Bytes{EncodeStatusAnswer({StationType::Passive, 0})};
        case RequestKind::SBlock:
        case RequestKind::NBlock:
            ApplyBlock(r.block, memory);
            // Before the two colons the name means the namespace, although a parameter is also
            // called payload.
            return TextReply(payload::BlockAcceptedText(r.first));
        // Refused without a write; the status only chooses between the CRC and the layout message.
        case RequestKind::BadBlock:
            return TextReply(r.block.status == DecodedBlock::Status::BadCrc ? msg::kBadCrc
                                                                            : msg::kBadBlock);
        case RequestKind::Text:
            return AnswerText(payload.subspan(2), r.text, memory);
        case RequestKind::Other:
            break;
    }
    return std::nullopt;
}

void ApplyBlock(const DecodedBlock& block, SparseMemory& memory) {
    if (block.sBlock) {
        memory.Write(block.address, block.data);
        return;
    }
    // An n-block's data holds only the bytes present, packed together. With map bits 0 and 3 set
    // and data AA BB, AA goes to address and BB to address + 3, and the gap keeps its old
    // contents. The data must have a byte for each set bit; that is not checked here.
    std::size_t next = 0;
    for (unsigned i = 0; i < kWindowSize; ++i)
        if (MapBit(block.presentMap, i)) memory.Write(block.address + i, block.data[next++]);
}

}  // namespace kovrin::station
