// The station's request -> reply core.  Pure: a request payload (FC first, as carried by a
// telegram) and the memory in, the reply payload out; no line, no threads, no clock.
//
// Requests understood (payload bytes):
//   47 F5 <block>            s-block or n-block with its CRC-16 (told apart from text by the
//                            type byte, the exact length the block's fields give and the CRC,
//                            never by a trailing LF, since a block may end in 0x0A)
//   47 F5 <text> 0A          text command; a CR before the LF is dropped as well
//   63 0C A4 01 AC 04 45 B9 05 00   reset request
//   49                       FDL status request (protocol/status.h): a passive station, ok
// Replies: text as 07 F5 <text> (no line end); the reset reply is the single byte 08 and the
// status answer the single byte 00, which the line carries as fixed-length telegrams.
// Everything else gets no reply.
//
// Text commands (hexadecimal digits in either case; addresses are 6 digits):
//   I...            identification
//   Waaaaaa<hh...   write bytes from aaaaaa; "*aaaaaa"
//   Raaaaaa,n       read n (1..100, decimal) bytes; two hex digits each, "--" for a byte
//                   never written
//   G:aaaaaa        start (1 to 6 digits); no reply
//   S0..., S5...    "ok"
//   S7/S8/S9...     "*" + the record's start address, 6 digits
//   anything else   "?" + up to 8 of its first printable characters
// Negative replies always contain "?" (see messages.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/blockdecode.h"
#include "protocol/payload.h"
#include "station/memory.h"

namespace kovrin::station {

// The payload's heads, as the protocol names them.
inline constexpr std::uint8_t kFcRequest = payload::kTextFunction;
inline constexpr std::uint8_t kFcReply = payload::kTextReplyFunction;
inline constexpr std::uint8_t kService = payload::kTextService;
inline constexpr std::uint8_t kFcReset = payload::kResetFunction;
inline constexpr std::uint8_t kFcResetReply = payload::kResetReplyFunction;
using payload::kResetRequest;

using Bytes = std::vector<std::uint8_t>;

// What a request is, for the log and for the tests.
enum class RequestKind { Text, SBlock, NBlock, BadBlock, Reset, Status, Other };

struct Request {
    RequestKind kind = RequestKind::Other;
    std::string text;         // Text: the command without its line end
    std::uint32_t first = 0;  // blocks: address of the first byte written
    std::size_t bytes = 0;    // blocks: bytes written
    // Blocks and bad blocks: the decoded body, whose spans point into the payload.
    DecodedBlock block;
};

// Tells what the payload is without touching memory.
Request Classify(std::span<const std::uint8_t> payload);

// Answers the payload, writing into memory what it asks to write.  nullopt: no reply.
std::optional<Bytes> Answer(std::span<const std::uint8_t> payload, SparseMemory& memory);
// The same for a payload already classified (request is Classify(payload)).
std::optional<Bytes> Answer(const Request& request, std::span<const std::uint8_t> payload,
                            SparseMemory& memory);

// Writes a block that DecodeBlock found Ok into memory.
void ApplyBlock(const DecodedBlock& block, SparseMemory& memory);

using payload::ReplyText;

}  // namespace kovrin::station
