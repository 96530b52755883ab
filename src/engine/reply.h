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
#include "protocol/payload.h"

namespace kovrin::reply {

// The payload constants and helpers are the protocol's; what follows is the worker's own
// (its failure texts and log lines).
using payload::IsNegative;
using payload::kTextFunction;
using payload::kTextReplyFunction;
using payload::kTextService;
using payload::LogText;
using payload::Trim;
inline constexpr int kBufferSize = 256;

[[noreturn]] inline void Fail(std::string_view text) {
    throw Exception(std::string(text));
}

[[noreturn]] inline void FailTelegram(std::uint8_t functionCode) {
    Fail(std::string(msg::kWrongTelegram) + Hex(functionCode, 2));
}

// The text of an accepted text reply (07 F5 text...), up to the NUL that Trim placed or an
// earlier one.  Fails "Nesprávný telegram: FC:0x.." when n < minCount or FC / service byte
// are wrong.
inline void TakeText(const std::uint8_t* reply, int n, int minCount, std::string& text) {
    if (n < minCount || !payload::IsTextReply(reply, n)) FailTelegram(reply[0]);
    text.assign(reinterpret_cast<const char*>(reply + 2));
}

// A reply that is dropped, for the run log: the text of a text reply (07 F5 ...), else its
// function code.  Trims the reply in place.
inline std::string Describe(std::uint8_t* reply, int n) {
    n = Trim(reply, n);
    if (payload::IsTextReply(reply, n)) return LogText(reinterpret_cast<const char*>(reply + 2));
    return std::string(msg::kFunctionCode) + Hex(n == -1 ? 0xE5 : reply[0], 2);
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
