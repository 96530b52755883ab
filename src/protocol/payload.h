// The application payload telegrams carry (FC first): text requests and blocks (47 F5 ...),
// text replies (07 F5 text), the reset request and its one-byte reply, and the reading of a
// reply.  Pure; shared by the worker and the station.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kovrin::payload {

inline constexpr std::uint8_t kTextFunction = 0x47;  // heads text requests and blocks
inline constexpr std::uint8_t kTextService = 0xF5;
inline constexpr std::uint8_t kTextReplyFunction = 0x07;
inline constexpr std::uint8_t kResetFunction = 0x63;
inline constexpr std::uint8_t kResetReplyFunction = 0x08;
inline constexpr std::uint8_t kResetRequest[] = {0x63, 0x0C, 0xA4, 0x01, 0xAC,
                                                 0x04, 0x45, 0xB9, 0x05, 0x00};

// The text with which a station that names the block accepts it: "*" and the block's first
// address in six upper-case hexadecimal digits (what the worker's reply ledger recognises).
inline std::string BlockAcceptedText(std::uint32_t first) {
    return "*" + Hex(first, 6);
}

// Drops trailing bytes 0x00..0x20 while more than one byte is left (bytes with the high
// bit set stay), then puts a NUL after what remains.  n as prijmi returns it: -1 for the
// short acknowledgement stays -1.
inline int Trim(std::uint8_t* reply, int n) {
    while (n > 1 && reply[n - 1] <= 0x20) --n;
    if (n > 0) reply[n] = 0;
    return n;
}

// Whether the first n bytes of a reply head a text reply (07 F5 ...).
inline bool IsTextReply(const std::uint8_t* reply, int n) {
    return n >= 2 && reply[0] == kTextReplyFunction && reply[1] == kTextService;
}

// The text of a text reply payload (07 F5 text), or nullopt for any other payload.
inline std::optional<std::string> ReplyText(std::span<const std::uint8_t> reply) {
    if (!IsTextReply(reply.data(), static_cast<int>(reply.size()))) return std::nullopt;
    return std::string(reply.begin() + 2, reply.end());
}

// A reply that refuses: the station puts "!" or "?" in it.
inline bool IsNegative(std::string_view response) {
    return response.find_first_of("!?") != std::string_view::npos;
}

// A reply's text for the run log: CR and LF become the two characters \r and \n, so that
// the line survives saving (a saved log ends its lines with CR LF).  Other bytes stay.
inline std::string LogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace kovrin::payload
