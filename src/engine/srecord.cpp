// S2 records into the 128-byte memory window, and the window out as one block.
//
// S2 record:  S2 | count | address (3 bytes, MSB first) | data x (count - 4) | checksum
// in hexadecimal text, two characters a byte; the line is exactly 2 x count + 4 characters
// and count + address + data + checksum bytes sum to 0xFF modulo 256.
#include <array>
#include <cstring>

#include "engine/block.h"
#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/thdo.h"
#include "link/ucom.h"
#include "platform/text.h"

namespace kovrin {

namespace {

constexpr std::size_t kMinRecord = 12;
constexpr std::uint32_t kAddressLimit = 0x1000000;  // blocks carry 24 address bits

[[noreturn]] void Reject(const std::string& line) {
    reply::Fail(std::string(msg::kBadLine) + reply::Quote(line));
}

// Digit values, 0xFF for anything that is not a hexadecimal digit.
constexpr auto kHexValue = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(0xFF);
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t['A' + c] = static_cast<std::uint8_t>(10 + c);
        t['a' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return t;
}();

// Two digits at `at`; anything else fails as HexField does, with its message.
std::uint8_t HexByte(std::string_view line, std::size_t at) {
    const std::uint8_t hi = kHexValue[static_cast<unsigned char>(line[at])];
    const std::uint8_t lo = kHexValue[static_cast<unsigned char>(line[at + 1])];
    if ((hi | lo) > 0x0F) return static_cast<std::uint8_t>(HexField(line.substr(at, 2)));
    return static_cast<std::uint8_t>(hi << 4 | lo);
}

}  // namespace

void ThDo::DoS2Record(const std::string& line) {
    if (line.size() < kMinRecord) Reject(line);
    if (line[0] != 'S' || line[1] != '2') Reject(line);
    const std::string_view text(line);
    const std::uint32_t address = HexField(text.substr(4, 6));
    const std::uint32_t count = HexField(text.substr(2, 2));
    std::uint8_t sum =
        static_cast<std::uint8_t>(address + (address >> 8) + (address >> 16) + count);
    if (line.size() != 2 * count + 4) Reject(line);

    const std::size_t n = count - 4;
    std::uint8_t data[256];
    for (std::size_t k = 0; k < n; ++k) {
        data[k] = HexByte(text, 10 + 2 * k);
        sum = static_cast<std::uint8_t>(sum + data[k]);
    }
    sum = static_cast<std::uint8_t>(sum + HexByte(text, 10 + 2 * n));
    if (sum != 0xFF) Reject(line);
    // Past 0xFFFFFF the block's 24-bit address would put the data somewhere else.
    if (address + n > kAddressLimit) Reject(line);

    for (std::size_t k = 0; k < n; ++k) PutByte(static_cast<std::int32_t>(address + k), data[k]);
}

void ThDo::PutByte(std::int32_t address, std::uint8_t value) {
    const std::int32_t base = address & ~0x7F;
    if (!windowPending || base != windowBase) {
        // A failed flush leaves the pending window as it was and drops this byte.
        FlushWindow();
        std::memset(windowData, 0xFF, sizeof windowData);
        std::memset(presentMap, 0, sizeof presentMap);
        windowBase = base;
        windowPending = true;
    }
    windowData[address & 0x7F] = value;
    presentMap[(address >> 3) & 0x0F] |= static_cast<std::uint8_t>(1u << (address & 7));
}

void ThDo::FlushWindow() {
    if (!windowPending) return;
    SendBlock();
    windowPending = false;
}

void ThDo::SendBlock() {
    if (!windowPending) return;
    const EncodedBlock block = EncodeBlock(static_cast<std::uint32_t>(windowBase), windowData,
                                           presentMap, request.payload);
    response.clear();
    request.functionCode = reply::kTextFunction;
    request.serviceByte = reply::kTextService;

    const std::string digits = Hex(block.first, 6);
    AddLog(std::string(block.sBlock ? msg::kSendingSBlock : msg::kSendingNBlock) + digits);
    std::uint8_t answer[reply::kBufferSize];
    int n = Attempts(static_cast<int>(block.size) + 2,
                     block.sBlock ? msg::kRepeatingSBlock : msg::kRepeatingNBlock, digits, answer,
                     /*noReply=*/false);

    n = reply::Trim(answer, n);
    reply::TakeText(answer, n, 3, response);
    AddLog(std::string(msg::kBlockReply) + reply::LogText(response));
    // Accepted: a short text of 7 to 9 characters with a "*" somewhere in it.
    if (response.size() >= 7 && response.size() <= 9 && response.find('*') != std::string::npos)
        return;
    reply::Fail(msg::kWrongBlockReply);
}

}  // namespace kovrin
