// Reply handling shared by requests and blocks (worker internals).
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "engine/messages.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace kovrin::reply {

inline constexpr std::uint8_t kTextFunction = 0x47;  // heads text requests and blocks
inline constexpr std::uint8_t kTextService = 0xF5;
inline constexpr std::uint8_t kTextReplyFunction = 0x07;
inline constexpr int kBufferSize = 256;

[[noreturn]] inline void Fail(std::string_view text) {
    throw Exception(std::string(text));
}

[[noreturn]] inline void FailTelegram(std::uint8_t functionCode) {
    Fail(std::string(msg::kWrongTelegram) + Hex(functionCode, 2));
}

// Drops trailing bytes 0x00..0x20 while more than one byte is left (bytes with the high
// bit set stay), then puts a NUL after what remains.  n as prijmi returns it: -1 for the
// short acknowledgement stays -1.
inline int Trim(std::uint8_t* reply, int n) {
    while (n > 1 && reply[n - 1] <= 0x20) --n;
    if (n > 0) reply[n] = 0;
    return n;
}

// The text of an accepted text reply (07 F5 text...), up to the NUL that Trim placed or an
// earlier one.  Fails "Nesprávný telegram: FC:0x.." when n < minCount or FC / service byte
// are wrong.
inline void TakeText(const std::uint8_t* reply, int n, int minCount, std::string& text) {
    if (n < minCount || reply[0] != kTextReplyFunction || reply[1] != kTextService)
        FailTelegram(reply[0]);
    text.assign(reinterpret_cast<const char*>(reply + 2));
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

// A reply that is dropped, for the run log: the text of a text reply (07 F5 ...), else its
// function code.  Trims the reply in place.
inline std::string Describe(std::uint8_t* reply, int n) {
    n = Trim(reply, n);
    if (n >= 2 && reply[0] == kTextReplyFunction && reply[1] == kTextService)
        return LogText(reinterpret_cast<const char*>(reply + 2));
    return std::string(msg::kFunctionCode) + Hex(n == -1 ? 0xE5 : reply[0], 2);
}

// A reply that refuses: the station puts "!" or "?" in it.
inline bool IsNegative(std::string_view response) {
    return response.find_first_of("!?") != std::string_view::npos;
}

// The failure text of the exception being handled; call it inside a catch block.  Every
// failure ends a job, also one that is no Exception (out of memory, say); anything that is
// no std::exception goes on.
inline std::string CurrentFailureText() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return std::string(msg::kOutOfMemory);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace kovrin::reply
